/*
 * Builds the HTML page served to the phone as one string. phoneImportPage picks the notice, has
 * step() render the four steps, with form() inside the third, and wraps them in a document with
 * its styles, logo and icons inline, so the page loads nothing else. Texts passed in go through
 * escapeHtml where they are inserted; constants and finished fragments go in raw, and escaping
 * those again would show their tags as text.
 */
#include "features/profile/data/phone_import/phone_import_page.h"

#include "gen/translations.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// The icons' single paths, on a 24-unit view box.
constexpr auto wifiPath = u"M1 9l2 2c4.97-4.97 13.03-4.97 18 0l2-2C16.93 2.93 7.08 2.93 1 9zm8 8l3 3 3-3c-1.65-1.66-4.34-1.66-6 0zm-4-4l2 2c2.76-2.76 7.24-2.76 10 0l2-2C15.14 9.14 8.87 9.14 5 13z";
constexpr auto linkPath = u"M3.9 12c0-1.71 1.39-3.1 3.1-3.1h4V7H7c-2.76 0-5 2.24-5 5s2.24 5 5 5h4v-1.9H7c-1.71 0-3.1-1.39-3.1-3.1zM8 13h8v-2H8v2zm9-6h-4v1.9h4c1.71 0 3.1 1.39 3.1 3.1s-1.39 3.1-3.1 3.1h-4V17h4c2.76 0 5-2.24 5-5s-2.24-5-5-5z";
constexpr auto pastePath = u"M19 2h-4.18C14.4.84 13.3 0 12 0c-1.3 0-2.4.84-2.82 2H5c-1.1 0-2 .9-2 2v16c0 1.1.9 2 2 2h14c1.1 0 2-.9 2-2V4c0-1.1-.9-2-2-2zm-7 0c.55 0 1 .45 1 1s-.45 1-1 1-1-.45-1-1 .45-1 1-1zm7 18H5V4h2v3h10V4h2v16z";
constexpr auto tvPath = u"M21 3H3c-1.1 0-2 .9-2 2v12c0 1.1.9 2 2 2h5v2h8v-2h5c1.1 0 1.99-.9 1.99-2L23 5c0-1.1-.9-2-2-2zm0 14H3V5h18v12z";
constexpr auto sendPath = u"M2.01 21L23 12 2.01 3 2 10l15 2-15 2z";
constexpr auto checkPath = u"M9 16.17L4.83 12l-1.42 1.41L9 19 21 7l-1.41-1.41z";
constexpr auto lockPath = u"M18 8h-1V6c0-2.76-2.24-5-5-5S7 3.24 7 6v2H6c-1.1 0-2 .9-2 2v10c0 1.1.9 2 2 2h12c1.1 0 2-.9 2-2V10c0-1.1-.9-2-2-2zm-6 9c-1.1 0-2-.9-2-2s.9-2 2-2 2 .9 2 2-.9 2-2 2zm3.1-9H8.9V6c0-1.71 1.39-3.1 3.1-3.1 1.71 0 3.1 1.39 3.1 3.1v2z";
constexpr auto errorPath = u"M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm1 15h-2v-2h2v2zm0-4h-2V7h2v6z";

// The product's mark, white, on a 64-unit view box.
constexpr auto logo =
    u"<svg viewBox=\"0 0 64 64\" aria-hidden=\"true\"><path fill=\"#fff\" d=\"M44.5 11.5c-11.5 2.2-21.2 12-24.5 26.8l-2.7 12 3.2-1 2.8-8.8c8.2-.7 15.2-5.2 18.7-13-4.2 1.3-7.7 1.3-10.7.3 5.7-2.3 10.5-7.3 13.2-16.3z\"/><path fill=\"#fff\" fill-opacity=\".85\" d=\"M12 48c5-2.7 10-2.7 15 0s10 2.7 15 0 7.5-2 10-1v5c-2.5-1-5-.7-10 1.5s-10 2.7-15 0-10-2.7-15 0z\"/></svg>";

// The class names must match those written by step() and phoneImportPage. The line between steps
// is 2px wide at 17px, which centres it under the 36px number circle (17 + 1 = 18).
// inset-inline-start moves it to the right edge for right-to-left languages, where the send icon
// is mirrored as well. The text area stays left to right because links do; just its placeholder is
// aligned to the right.
constexpr auto stylesheet =
    u":root{--brand:#455fe9;--brand2:#7b5cff;--bg:#f3f5fb;--card:#fff;--field:#f7f8fc;--text:#14161f;--muted:#5d6275;"
    u"--line:#e2e5f0;--ok:#15803d;--okbg:#e7f6ec;--bad:#c62828;--badbg:#fdecec;color-scheme:light dark}"
    u"@media (prefers-color-scheme:dark){:root{--bg:#0d0e13;--card:#171922;--field:#10121a;--text:#eceef6;"
    u"--muted:#9aa0b4;--line:#272b38;--ok:#4ade80;--okbg:#10291b;--bad:#f87171;--badbg:#2e1515}}"
    u"*{box-sizing:border-box}"
    u"html,body{margin:0;background:var(--bg);color:var(--text)}"
    u"body{font:16px/1.5 system-ui,-apple-system,\"Segoe UI\",Roboto,Vazirmatn,Tahoma,sans-serif;"
    u"-webkit-text-size-adjust:100%}"
    u".wrap{max-width:560px;margin:0 auto;padding:20px 16px calc(28px + env(safe-area-inset-bottom))}"
    u"@media (min-width:600px){.wrap{padding-top:48px}}"
    u".brand{display:flex;align-items:center;gap:10px;margin-bottom:18px}"
    u".logo{display:inline-flex;width:40px;height:40px;border-radius:12px;padding:6px;"
    u"background:linear-gradient(135deg,var(--brand),var(--brand2))}"
    u".logo svg{width:100%;height:100%}"
    u".word{font-weight:700;font-size:18px;letter-spacing:.2px}"
    u"h1{font-size:24px;line-height:1.25;margin:0 0 6px}"
    u".intro{color:var(--muted);margin:0 0 18px}"
    u"svg{width:20px;height:20px;flex:none;fill:currentColor}"
    u".notice{display:flex;gap:10px;align-items:flex-start;border-radius:14px;padding:12px 14px;margin:0 0 16px}"
    u".notice.ok{background:var(--okbg);color:var(--ok)}"
    u".notice.bad{background:var(--badbg);color:var(--bad)}"
    u".notice strong{display:block}"
    u".steps{list-style:none;margin:0;padding:0;position:relative}"
    u".step{position:relative;display:flex;gap:14px;padding-bottom:14px}"
    u".step:not(:last-child)::before{content:\"\";position:absolute;inset-inline-start:17px;top:40px;bottom:4px;"
    u"width:2px;background:var(--line)}"
    u".num{display:flex;align-items:center;justify-content:center;flex:none;width:36px;height:36px;border-radius:50%;"
    u"color:#fff;font-weight:700;background:linear-gradient(135deg,var(--brand),var(--brand2))}"
    u".done .num{background:var(--ok)}"
    u".done .body{opacity:.7}"
    u".body{flex:1;min-width:0;background:var(--card);border:1px solid var(--line);border-radius:16px;padding:12px 14px;"
    u"box-shadow:0 1px 2px rgba(0,0,0,.04)}"
    u".active .body{border-color:var(--brand);box-shadow:0 0 0 4px rgba(69,95,233,.15)}"
    u".head{display:flex;align-items:center;gap:8px;color:var(--brand)}"
    u"h2{font-size:16px;margin:0;color:var(--text)}"
    u".body p{margin:4px 0 0;color:var(--muted)}"
    u"form{margin-top:12px}"
    u"label{display:block;font-weight:600;margin-bottom:6px}"
    u"textarea{display:block;width:100%;min-height:118px;resize:vertical;border:1px solid var(--line);"
    u"border-radius:12px;padding:10px 12px;background:var(--field);color:var(--text);"
    u"font:14px/1.4 ui-monospace,SFMono-Regular,Menlo,Consolas,monospace;direction:ltr;text-align:left}"
    u"[dir=rtl] textarea:placeholder-shown{text-align:right}"
    u"textarea:focus{outline:2px solid var(--brand);outline-offset:1px}"
    u"button{display:flex;align-items:center;justify-content:center;gap:8px;width:100%;min-height:54px;margin-top:12px;"
    u"border:0;border-radius:14px;color:#fff;font:inherit;font-weight:700;"
    u"background:linear-gradient(135deg,var(--brand),var(--brand2))}"
    u"[dir=rtl] button svg{transform:scaleX(-1)}"
    u".foot{display:flex;gap:8px;align-items:flex-start;color:var(--muted);font-size:13px;margin:8px 0 0}";

// The path goes into the attribute unescaped, so it must be a constant without quotes. fromUtf16
// reads up to the terminating zero.
QString icon(const char16_t* path) {
    return u"<svg viewBox=\"0 0 24 24\" aria-hidden=\"true\"><path d=\""_s + QString::fromUtf16(path) + u"\"/></svg>"_s;
}

// Filled by position, so the field order is part of its use: active and done are both bool and
// would swap without an error. texts is a reference, so a StepView must not outlive the texts it
// was made from.
struct StepView {
    int number;
    const PhoneImportTexts::Step& texts;
    const char16_t* iconPath;
    bool active;
    bool done;
    // Finished HTML, inserted unescaped; texts must be escaped before they come in here.
    QString extra;
};

QString step(const StepView& view) {
    QString out = u"<li class=\"step"_s;
    if (view.done)
        out += u" done"_s;
    if (view.active)
        out += u" active"_s;
    // A done step shows the check mark in place of its number. extra comes last inside the card,
    // below the body text, and adds nothing when empty.
    out += u"\"><span class=\"num\">"_s + (view.done ? icon(checkPath) : QString::number(view.number)) +
           u"</span><div class=\"body\"><div class=\"head\">"_s + icon(view.iconPath) + u"<h2>"_s +
           escapeHtml(view.texts.title) + u"</h2></div><p>"_s + escapeHtml(view.texts.body) + u"</p>"_s + view.extra +
           u"</div></li>"_s;
    return out;
}

QString form(const PhoneImportTexts& texts, const QString& target) {
    // Posts the text as UTF-8 in one field named link, which the receiver must read by that name.
    // The slashes of the target become character references, which the browser turns back in an
    // attribute. required and maxlength are kept by the browser, not by this code, so they bind
    // only posts made through the form.
    return u"<form method=\"post\" action=\""_s + escapeHtml(target) +
           u"\" accept-charset=\"utf-8\"><label for=\"link\">"_s + escapeHtml(texts.label) +
           u"</label><textarea id=\"link\" name=\"link\" required maxlength=\"65536\" placeholder=\""_s +
           escapeHtml(texts.hint) +
           u"\" autocapitalize=\"off\" autocomplete=\"off\" autocorrect=\"off\" spellcheck=\"false\" dir=\"ltr\">"
           u"</textarea><button type=\"submit\">"_s +
           icon(sendPath) + u"<span>"_s + escapeHtml(texts.send) + u"</span></button></form>"_s;
}

} // namespace

// Reads the text once and writes to a separate string, so the ampersand of a reference it has
// added is not escaped again. An a, a less-than sign and a b, 3 characters, become 6. With both
// kinds of quotes replaced, the result fits in quoted attributes as well as between tags.
QString escapeHtml(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += u"&amp;"_s; break;
        case u'<': out += u"&lt;"_s; break;
        case u'>': out += u"&gt;"_s; break;
        case u'"': out += u"&quot;"_s; break;
        case u'\'': out += u"&#39;"_s; break;
        case u'/': out += u"&#47;"_s; break;
        default: out += c;
        }
    }
    return out;
}

PhoneImportTexts PhoneImportTexts::of(const Translations& texts, const QString& languageCode) {
    const auto& page = texts.pages().profiles().fromPhone().page();
    const auto& steps = page.steps();
    // The whole code is compared, case included: fa is right to left, while a code with a region
    // added is not in the list.
    static const QStringList rightToLeft{u"ar"_s, u"fa"_s, u"he"_s, u"ur"_s};
    // Each Step is filled by position, body before title; both are QString, so a swap would
    // compile. The named fields must follow the order of their declaration.
    return {.confirm = {steps.confirm().body(), steps.confirm().title()},
            .copy = {steps.copy().body(), steps.copy().title()},
            .empty = page.empty(),
            .footer = page.footer(),
            .hint = page.hint(),
            .intro = page.intro(),
            .label = page.label(),
            .lang = languageCode,
            .network = {steps.network().body(), steps.network().title()},
            .paste = {steps.paste().body(), steps.paste().title()},
            .rtl = rightToLeft.contains(languageCode),
            .send = page.send(),
            .sent = page.sent(),
            .sentTitle = page.sentTitle(),
            .title = page.title()};
}

QString phoneImportPage(const PhoneImportTexts& texts, const QString& formTarget, const std::optional<QString>& error,
                        bool sent) {
    QString notice;
    // An error wins over sent, so at most one notice is shown; with neither, notice stays empty.
    if (error)
        notice = u"<div class=\"notice bad\" role=\"alert\">"_s + icon(errorPath) + u"<div>"_s + escapeHtml(*error) +
                 u"</div></div>"_s;
    else if (sent)
        notice = u"<div class=\"notice ok\" role=\"status\">"_s + icon(checkPath) + u"<div><strong>"_s +
                 escapeHtml(texts.sentTitle) + u"</strong>"_s + escapeHtml(texts.sent) + u"</div></div>"_s;
    // Before sending, step 3 is active and none is done. After it, steps 1 to 3 are done and step
    // 4 is active. An error without sent keeps step 3 active for another try. The form stays on
    // the page in both cases, so a further link can be sent.
    const QString steps = step({1, texts.network, wifiPath, false, sent, {}}) +
                          step({2, texts.copy, linkPath, false, sent, {}}) +
                          step({3, texts.paste, pastePath, !sent, sent, form(texts, formTarget)}) +
                          step({4, texts.confirm, tvPath, sent, false, {}});
    // theme-color repeats the value of --brand because a meta element cannot read a style
    // variable; change both together. The no-referrer entry keeps the page's own address out of
    // the requests it leads to.
    return u"<!DOCTYPE html><html lang=\""_s + escapeHtml(texts.lang) + u"\" dir=\""_s +
           (texts.rtl ? u"rtl"_s : u"ltr"_s) +
           u"\"><head><meta charset=\"utf-8\">"
           u"<meta name=\"viewport\" content=\"width=device-width, initial-scale=1, viewport-fit=cover\">"
           u"<meta name=\"color-scheme\" content=\"light dark\">"
           u"<meta name=\"theme-color\" content=\"#455FE9\">"
           u"<meta name=\"referrer\" content=\"no-referrer\"><title>"_s +
           escapeHtml(texts.title) + u"</title><style>"_s + QString::fromUtf16(stylesheet) +
           u"</style></head><body><main class=\"wrap\"><header class=\"brand\"><span class=\"logo\">"_s +
           QString::fromUtf16(logo) + u"</span><span class=\"word\">Korvane</span></header><h1>"_s +
           escapeHtml(texts.title) + u"</h1><p class=\"intro\">"_s + escapeHtml(texts.intro) + u"</p>"_s + notice +
           u"<ol class=\"steps\">"_s + steps + u"</ol><p class=\"foot\">"_s + icon(lockPath) + u"<span>"_s +
           escapeHtml(texts.footer) + u"</span></p></main></body></html>"_s;
}
