#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QString>

// Every in-app glyph comes from one icon font (Material Icons, installed system-wide). An enumerator's value is
// the glyph's code point in that font. Add a glyph here when a screen needs one; never take desktop theme icons.
enum class Glyph : char16_t {
    home = 0xe88a,
    viewList = 0xe8ef,
    list = 0xe896,
    settings = 0xe8b8,
    article = 0xef42,
    description = 0xe873,
    info = 0xe88e,
    infoOutline = 0xe88f,
    add = 0xe145,
    close = 0xe5cd,
    check = 0xe5ca,
    checkCircle = 0xe86c,
    arrowBack = 0xe5c4,
    arrowForward = 0xe5c8,
    chevronRight = 0xe5cc,
    chevronLeft = 0xe5cb,
    expandMore = 0xe5cf,
    expandLess = 0xe5ce,
    arrowDropDown = 0xe5c5,
    moreVert = 0xe5d4,
    moreHoriz = 0xe5d3,
    menu = 0xe5d2,
    search = 0xe8b6,
    manageSearch = 0xf02f,
    travelExplore = 0xe2db,
    language = 0xe894,
    translate = 0xe8e2,
    publicGlobe = 0xe80b,
    analytics = 0xef3e,
    brightness = 0xe3ab,
    lightMode = 0xe518,
    darkMode = 0xe51c,
    palette = 0xe40a,
    logout = 0xe9ba,
    power = 0xe8ac,
    exitToApp = 0xe879,
    sort = 0xe164,
    filterList = 0xe152,
    tune = 0xe429,
    refresh = 0xe5d5,
    update = 0xe923,
    systemUpdate = 0xe62a,
    newReleases = 0xe031,
    download = 0xf090,
    upload = 0xf09b,
    deleteForever = 0xe872,
    deleteOutline = 0xe92e,
    edit = 0xe3c9,
    contentCopy = 0xe14d,
    contentPaste = 0xe14f,
    qrCode = 0xef6b,
    qrCodeScanner = 0xf206,
    share = 0xe80d,
    folder = 0xe2c7,
    folderOpen = 0xe2c8,
    openInNew = 0xe89e,
    link = 0xe157,
    error = 0xe000,
    errorOutline = 0xe001,
    warning = 0xe002,
    warningAmber = 0xf083,
    help = 0xe887,
    helpOutline = 0xe8fd,
    cancel = 0xe5c9,
    vpnKey = 0xe0da,
    vpnLock = 0xe62f,
    shield = 0xe9e0,
    contentCut = 0xe14e,
    security = 0xe32a,
    adminPanel = 0xef3d,
    lock = 0xe897,
    timer = 0xe425,
    schedule = 0xe8b5,
    history = 0xe889,
    speed = 0xe9e4,
    bolt = 0xea0b,
    route = 0xeacd,
    altRoute = 0xf184,
    dns = 0xe875,
    router = 0xe328,
    lan = 0xeb2f,
    hub = 0xe9f4,
    wifi = 0xe63e,
    cloud = 0xe2bd,
    cloudDownload = 0xe2c0,
    code = 0xe86f,
    bugReport = 0xe868,
    science = 0xea4b,
    star = 0xe838,
    starOutline = 0xf06f,
    favorite = 0xe87d,
    visibility = 0xe8f4,
    visibilityOff = 0xe8f5,
    label = 0xe892,
    place = 0xe55f,
    locationOn = 0xe0c8,
    copyright = 0xe90c,
    gavel = 0xe90e,
    policy = 0xea17,
    person = 0xe7fd,
    apps = 0xe5c3,
    extension = 0xe87b,
    accountTree = 0xe97a,
    remove = 0xe15b,
    fingerprint = 0xe90d,
    cable = 0xefe6,
    networkCheck = 0xe640,
    laptop = 0xe31e,
    meetingRoom = 0xeb4f,
    block = 0xe14b,
    localParking = 0xe54f,
    notes = 0xe26c,
    rocketLaunch = 0xeb9b,
    privacyTip = 0xf0dc,
    flag = 0xe153,
    telegram = 0xea6b,
    send = 0xe163,
    supportAgent = 0xf0e2,
    contrast = 0xeb37,
    // The profile screens.
    sync = 0xe627,
    pushPin = 0xf10d,
    pause = 0xe034,
    playArrow = 0xe037,
    deleteSweep = 0xe16c,
    save = 0xe161,
    smartphone = 0xe32c,
    confirmationNumber = 0xe638,
    lightbulb = 0xe0f0,
    linkOff = 0xe16f,
    doNotDisturb = 0xe612,
    hourglassEmpty = 0xe88b,
    report = 0xe160,
    inventory = 0xe1a1,
    wifiOff = 0xe648,
    gppBad = 0xf012,
    noEncryption = 0xe641,
    cloudOff = 0xe2c1,
    timerOff = 0xe426,
    // The proxy screens.
    lockOpen = 0xe898,
    arrowUpward = 0xe5d8,
    arrowDownward = 0xe5db,
    swapVert = 0xe8d5,
    bedtime = 0xef44,
    unfoldMore = 0xe5d7,
    unfoldLess = 0xe5d6,
    // The profile details page and its configuration editor (with the arrows and unfold marks above).
    dataObject = 0xead3,
    formatAlignLeft = 0xe236,
    dataUsage = 0xe1af,
    event = 0xe878,
    accessTime = 0xe192,
};

// The palette role an icon is painted in; it follows the application palette when the theme changes.
enum class IconRole {
    onSurface,        // WindowText
    onSurfaceVariant, // PlaceholderText
    primary,          // Highlight
    onPrimary,        // HighlightedText
    error,            // BrightText
    outline,          // Dark
};

namespace AppIcons {

// An icon that draws the glyph crisply at any size and device pixel ratio in the role's colour of the current
// application palette. Disabled mode takes the disabled colour; Selected mode the on-primary colour (for icons on
// a filled container).
QIcon icon(Glyph glyph, IconRole role = IconRole::onSurfaceVariant);

// The glyph's contour only, for the outlined form of a filled glyph (Pin beside Unpin's filled pin).
QIcon outlinedIcon(Glyph glyph, IconRole role = IconRole::onSurfaceVariant);

// The glyph in one fixed colour (brand colours, status colours).
QIcon icon(Glyph glyph, const QColor& color);

// The glyph alone, for custom painting: size in device pixels, transparent background.
QPixmap pixmap(Glyph glyph, QSize deviceSize, const QColor& color);

// The palette colour of a role in a group.
QColor roleColor(const QPalette& palette, IconRole role, QPalette::ColorGroup group = QPalette::Active);

// The icon font's family; empty when the font is not installed (icons then draw nothing).
QString fontFamily();

} // namespace AppIcons
