// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/BusTrayItem.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QImage>
#include <QMetaObject>
#include <QPixmap>
#include <QtEndian>
#include <unistd.h>

// One picture as the StatusNotifierItem interface carries it: width, height
// and ARGB32 pixels in network byte order, (iiay).
struct BusTrayPixmap {
    // Taken from the converted image and not from the size asked of the icon, which may have
    // returned a smaller picture.
    int width = 0;
    int height = 0;
    // Holds width * height * 4 bytes, row after row without padding, with each pixel's alpha byte
    // first.
    QByteArray argb;
};
Q_DECLARE_METATYPE(BusTrayPixmap)

// The tooltip: icon name, pictures, title and text, (sa(iiay)ss).
struct BusTrayToolTip {
    QString iconName;
    QList<BusTrayPixmap> pixmaps;
    QString title;
    QString text;
};
Q_DECLARE_METATYPE(BusTrayToolTip)

QDBusArgument& operator<<(QDBusArgument& a, const BusTrayPixmap& p) {
    // The order and types written here are the wire signature: two ints and a byte array make
    // (iiay). The reading operator and the text in introspect() must change with them.
    a.beginStructure();
    a << p.width << p.height << p.argb;
    a.endStructure();
    return a;
}

// The item only sends pictures, but qDBusRegisterMetaType needs both directions before it accepts
// the type.
const QDBusArgument& operator>>(const QDBusArgument& a, BusTrayPixmap& p) {
    a.beginStructure();
    a >> p.width >> p.height >> p.argb;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const BusTrayToolTip& t) {
    a.beginStructure();
    // The picture list writes its own array of (iiay) in the middle, so the picture type has to be
    // registered before a tooltip is sent.
    a << t.iconName << t.pixmaps << t.title << t.text;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, BusTrayToolTip& t) {
    a.beginStructure();
    a >> t.iconName >> t.pixmaps >> t.title >> t.text;
    a.endStructure();
    return a;
}

namespace cv::app {

namespace {

const char* const kItemInterface = "org.kde.StatusNotifierItem";
const char* const kItemPath = "/StatusNotifierItem";
const char* const kPropertiesInterface = "org.freedesktop.DBus.Properties";

// The sizes hosts pick from: the icon's own entries for them.
constexpr int kPixmapSizes[] = {16, 22, 24, 32, 48};

// Draws the icon once per size and repacks the pixels for the bus. A null icon gives an empty
// list, which is still a valid value for a picture property.
QList<BusTrayPixmap> pixmapsOf(const QIcon& icon) {
    QList<BusTrayPixmap> out;
    if (icon.isNull()) return out;
    for (int px : kPixmapSizes) {
        // The fixed format makes it valid to read each line below as QRgb values, with colours not
        // premultiplied by alpha.
        const QImage image = icon.pixmap(QSize(px, px)).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) continue;
        BusTrayPixmap p;
        p.width = image.width();
        p.height = image.height();
        // A 16 x 16 picture takes 1024 bytes and a 48 x 48 one 9216. The resize comes before the
        // pointer is taken, since it may move the buffer.
        p.argb.resize(static_cast<qsizetype>(image.width()) * image.height() * 4);
        auto* to = reinterpret_cast<uchar*>(p.argb.data());
        // The write position runs on from one row to the next, while each source row is looked up
        // anew because image rows may be padded. The pixel 0x80FF0000 becomes the bytes 80 FF 00
        // 00 whatever the machine's byte order.
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x, to += 4)
                qToBigEndian<quint32>(line[x], to);
        }
        out.append(p);
    }
    return out;
}

// QtDBus can only send these types once they are registered. The static initialiser does it on the
// first call, and later items find it done.
void registerTypes() {
    static const bool done = [] {
        // The element comes first: a list states its element's signature even when it is empty,
        // and the tooltip contains such a list.
        qDBusRegisterMetaType<BusTrayPixmap>();
        qDBusRegisterMetaType<QList<BusTrayPixmap>>();
        qDBusRegisterMetaType<BusTrayToolTip>();
        return true;
    }();
    (void)done;
}

} // namespace

// Only prepares the item; nothing is on the bus until show(). The process id keeps the name apart
// from other programs' items: process 4321 gets org.kde.StatusNotifierItem-4321-1.
BusTrayItem::BusTrayItem(std::function<void(int)> onMouse)
    : onMouse_(std::move(onMouse)),
      service_(QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(static_cast<qint64>(::getpid()))) {
    registerTypes();
}

// Leaves the bus while the fields still exist, since handleMessage() reads them to answer hosts.
BusTrayItem::~BusTrayItem() {
    hide();
}

// Stores the new look first, so that a host reading back gets it, then either registers with the
// watcher or signals what changed. Without a session bus the look is only kept, and a later call
// tries again to publish.
void BusTrayItem::show(const QIcon& icon, const QString& tip, bool all) {
    // Both comparisons must come before the fields are overwritten. The key tells icon objects
    // apart, not their pixels, so the same picture built anew counts as a new icon.
    const bool newIcon = icon.cacheKey() != icon_.cacheKey();
    const bool newTip = tip != tip_;
    icon_ = icon;
    tip_ = tip;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    if (!published_) {
        // The object is there before the name, so whoever sees the name appear can already query
        // it. If either step fails, the object is taken back and published_ stays false, which
        // lets the next call start afresh.
        if (!bus.registerVirtualObject(QLatin1String(kItemPath), this) || !bus.registerService(service_)) {
            bus.unregisterObject(QLatin1String(kItemPath));
            return;
        }
        published_ = true;
        // The watcher has not heard of a freshly published item, so it has to be told even if the
        // caller did not ask for it.
        all = true;
    }
    if (all) {
        // A watcher (new, or restarted) learns of the item; its hosts then
        // read every property. The answer is not waited for.
        QDBusMessage reg = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("RegisterStatusNotifierItem"));
        reg << service_;
        bus.call(reg, QDBus::NoBlock);
        return;
    }
    // These signals carry no value: the host reads the property again and reaches property()
    // through handleMessage(). If nothing changed, nothing is sent.
    if (newIcon) signal("NewIcon");
    if (newTip) signal("NewToolTip");
}

// A second call does nothing, so the destructor may follow an explicit hide(). The icon and tip
// are kept.
void BusTrayItem::hide() {
    if (!published_) return;
    published_ = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The watcher drops an item whose name leaves the bus.
    bus.unregisterService(service_);
    // The path has to be freed, because registering an object on a path still in use fails and the
    // next show() could not publish.
    bus.unregisterObject(QLatin1String(kItemPath));
}

// Sends a signal without arguments, which fits NewIcon and NewToolTip; NewStatus, as introspect()
// declares it, would need a string added.
void BusTrayItem::signal(const char* name) {
    QDBusConnection::sessionBus().send(QDBusMessage::createSignal(
        QLatin1String(kItemPath), QLatin1String(kItemInterface), QLatin1String(name)));
}

// Answers both Get and GetAll. Each value's type must match the one declared in introspect(), and
// an invalid QVariant means that the name is unknown.
QVariant BusTrayItem::property(const QString& name) const {
    if (name == QLatin1String("Category")) return QStringLiteral("ApplicationStatus");
    if (name == QLatin1String("Id")) return QStringLiteral("calorvane");
    if (name == QLatin1String("Title")) return QStringLiteral("Calorvane");
    if (name == QLatin1String("Status")) return QStringLiteral("Active");
    if (name == QLatin1String("WindowId")) return 0;
    if (name == QLatin1String("ItemIsMenu")) return false;
    // No "Menu" at all: a host that finds none asks for it with ContextMenu
    // (any path there, even a made-up one, is taken for a menu on the bus).
    if (name == QLatin1String("IconName") || name == QLatin1String("OverlayIconName") ||
        name == QLatin1String("AttentionIconName") || name == QLatin1String("AttentionMovieName") ||
        name == QLatin1String("IconThemePath"))
        return QString();
    // Drawn from the stored icon on each read, so it shows what the last show() was given.
    if (name == QLatin1String("IconPixmap")) return QVariant::fromValue(pixmapsOf(icon_));
    // An empty list that keeps its type: a bare QVariant here would be taken for an unknown name.
    if (name == QLatin1String("OverlayIconPixmap") || name == QLatin1String("AttentionIconPixmap"))
        return QVariant::fromValue(QList<BusTrayPixmap>());
    if (name == QLatin1String("ToolTip")) {
        BusTrayToolTip t;
        // The first line becomes the title and the remainder the text: "A\nB\nC" gives "A" and
        // "B\nC". A tip of one line is all title.
        const qsizetype line = tip_.indexOf(QLatin1Char('\n'));
        t.title = line < 0 ? tip_ : tip_.left(line);
        t.text = line < 0 ? QString() : tip_.mid(line + 1);
        return QVariant::fromValue(t);
    }
    return {};
}

// A property missing from this list can still be read with Get but is absent from GetAll. Each
// name must be one that property() knows, or an invalid value gets into the map.
QVariantMap BusTrayItem::allProperties() const {
    QVariantMap all;
    for (const char* name : {"Category", "Id", "Title", "Status", "WindowId", "ItemIsMenu", "IconName",
                             "IconPixmap", "OverlayIconName", "OverlayIconPixmap", "AttentionIconName",
                             "AttentionIconPixmap", "AttentionMovieName", "IconThemePath", "ToolTip"})
        all.insert(QLatin1String(name), property(QLatin1String(name)));
    return all;
}

// Returns true once a reply has been sent; false leaves the message to QtDBus.
bool BusTrayItem::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.path() != QLatin1String(kItemPath) || message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    if (message.interface() == QLatin1String(kPropertiesInterface)) {
        // The arguments are the interface and the property name; the interface is not compared.
        if (member == QLatin1String("Get") && args.size() == 2) {
            const QVariant value = property(args.at(1).toString());
            if (!value.isValid()) {
                connection.send(
                    message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such property")));
                return true;
            }
            // Get must reply with a variant, so Title goes out as a variant holding a string and
            // not as a plain string.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        if (member == QLatin1String("GetAll")) {
            connection.send(message.createReply(allProperties()));
            return true;
        }
        // Set ends here, as does a Get with the wrong number of arguments.
        connection.send(message.createErrorReply(QDBusError::PropertyReadOnly, QStringLiteral("read only")));
        return true;
    }
    // D-Bus lets a caller leave out the interface, so an empty one is accepted as the item's own.
    if (message.interface() != QLatin1String(kItemInterface) && !message.interface().isEmpty()) return false;
    // Stays 0 for Scroll, which is answered but passed to nobody. The coordinates a host sends are
    // not used.
    int mouse = 0;
    if (member == QLatin1String("Activate"))
        mouse = render::kMsgLeftButtonDown;
    else if (member == QLatin1String("ContextMenu"))
        mouse = render::kMsgRightButtonUp;
    else if (member == QLatin1String("SecondaryActivate"))
        mouse = render::kMsgMiddleButtonUp;
    else if (member != QLatin1String("Scroll"))
        return false;
    connection.send(message.createReply());
    // The menu has a loop of its own: it opens after the host has its answer.
    if (mouse != 0 && onMouse_)
        QMetaObject::invokeMethod(
            this,
            [this, mouse] {
                // Runs later from the event loop, so the handler is tested again. With this object
                // as context, Qt drops the call if the item is destroyed first.
                if (onMouse_) onMouse_(mouse);
            },
            Qt::QueuedConnection);
    return true;
}

// Must agree with the names and types in property() and with the methods in handleMessage(), since
// hosts may rely on it. The path is ignored because there is a single object.
QString BusTrayItem::introspect(const QString&) const {
    return QStringLiteral(R"xml(<interface name="org.kde.StatusNotifierItem">
<property name="Category" type="s" access="read"/>
<property name="Id" type="s" access="read"/>
<property name="Title" type="s" access="read"/>
<property name="Status" type="s" access="read"/>
<property name="WindowId" type="i" access="read"/>
<property name="IconThemePath" type="s" access="read"/>
<property name="ItemIsMenu" type="b" access="read"/>
<property name="IconName" type="s" access="read"/>
<property name="IconPixmap" type="a(iiay)" access="read"/>
<property name="OverlayIconName" type="s" access="read"/>
<property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
<property name="AttentionIconName" type="s" access="read"/>
<property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
<property name="AttentionMovieName" type="s" access="read"/>
<property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
<method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
<method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
<method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
<method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
<signal name="NewTitle"/>
<signal name="NewIcon"/>
<signal name="NewAttentionIcon"/>
<signal name="NewOverlayIcon"/>
<signal name="NewToolTip"/>
<signal name="NewStatus"><arg name="status" type="s"/></signal>
</interface>
)xml");
}

} // namespace cv::app
