/*
 * Turns a reason code into a full explanation and supplies the fixed badge, title and advice
 * around it. Each function picks between two literals by the persian flag alone and keeps no
 * state, so the caller has to pass the same flag to all four for the texts to agree in language.
 */
#include "features/proxy/model/insecure_reason.h"

namespace insecure_texts {

// Codes are compared whole and case-sensitively: "plaintext" gets its own text, while "Plaintext"
// would drop to the general sentence at the end. Inside the body the parameter hides the
// function's own name, so reason means the code.
QString reason(const QString& reason, bool persian) {
    if (reason == u"plaintext")
        return persian ? QStringLiteral("هیچ چیزی ترافیک میان این دستگاه و سرور پراکسی را رمز نمیکند: نه TLS دارد و نه رمزنگاری خودش را. شبکهٔ شما، اپراتور اینترنت یا هر کسی که آن را فیلتر میکند میتواند آنچه میفرستید و میگیرید را بخواند و تغییر دهد.")
                       : QStringLiteral("Nothing encrypts the traffic between this device and the proxy server: it uses no TLS and has no encryption of its own. Your network, your ISP or anyone filtering it can read and change what you send and receive.");
    // Kept apart from "plaintext" because the cause differs: here the protocol has encryption but
    // its method is "none", there it has none of its own. The consequence told to the user is the
    // same.
    if (reason == u"no_cipher")
        return persian ? QStringLiteral("رمزنگاری این پراکسی خاموش است (روش «none») و TLS هم جایش را نمیگیرد. شبکهٔ شما، اپراتور اینترنت یا هر کسی که آن را فیلتر میکند میتواند آنچه میفرستید و میگیرید را بخواند و تغییر دهد.")
                       : QStringLiteral("The encryption of this proxy is turned off (method \"none\") and no TLS takes its place. Your network, your ISP or anyone filtering it can read and change what you send and receive.");
    if (reason == u"weak_cipher")
        return persian ? QStringLiteral("این پراکسی ترافیک را فقط با روشی ضعیف (مانند table، rc4 یا xor) درهم میکند که هر کسی در مسیر میتواند بازش کند؛ پس خواندنی و تغییرپذیر است.")
                       : QStringLiteral("This proxy only scrambles the traffic with a weak method (such as table, rc4 or xor) that anyone on the way can undo, so it can be read and changed.");
    if (reason == u"tls_insecure")
        return persian ? QStringLiteral("این پراکسی از TLS در حالت ناامن (insecure) و بدون گواهی pinشده استفاده میکند: هر گواهیای را میپذیرد، پس هر کسی در مسیر میتواند خود را جای سرور جا بزند و ترافیک شما را بخواند یا تغییر دهد.")
                       : QStringLiteral("This proxy uses TLS in insecure mode without a pinned certificate: it accepts any certificate, so anyone on the way can stand in for the server and read or change your traffic.");
    // A code without a text of its own is quoted as it came, so the user still gets a warning:
    // "foo" gives "The core marked this proxy as not secure (foo)."
    if (persian)
        return QStringLiteral("هسته این پراکسی را ناامن علامت زده است (") + reason + QStringLiteral(").");
    return QStringLiteral("The core marked this proxy as not secure (") + reason + QStringLiteral(").");
}

QString badge(bool persian) {
    return persian ? QStringLiteral("ناامن")
                   : QStringLiteral("Not secure");
}

QString title(bool persian) {
    return persian ? QStringLiteral("این پراکسی امن نیست")
                   : QStringLiteral("This proxy is not secure");
}

// The advice does not depend on the reason code, so its wording has to hold for every one of them,
// the unknown ones included.
QString advice(bool persian) {
    return persian ? QStringLiteral("سایتهای HTTPS محافظتشده میمانند، اما بقیه، از جمله DNS و سایتهایی که باز میکنید، دیده میشوند. پراکسی با TLS، REALITY یا رمزنگاری خودش را ترجیح دهید، یا از ارائهدهندهتان پیکربندی امن بخواهید.")
                   : QStringLiteral("Sites with HTTPS stay protected, but everything else, including DNS and the sites you visit, can be seen. Prefer a proxy with TLS, REALITY or its own encryption, or ask your provider for a secure config.");
}

} // namespace insecure_texts
