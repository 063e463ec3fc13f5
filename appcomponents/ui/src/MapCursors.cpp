/*
 * Loads five cursor images from Qt resources into a static map keyed 1 to 5, each with the hot
 * spot read from its own header line, and hands out copies by id. ScreenCursor finds nothing until
 * LoadMapCursors has run. A missing or damaged cursor throws, and the cursors loaded before it
 * stay in the map.
 */
#include "appc/ui/MapCursors.h"

#include "plat/Exceptions.h"

#include <QFile>
#include <QPixmap>

#include <cstdio>
#include <map>

namespace appc {
namespace {

std::map<int, QCursor>& ScreenCursors() {
    // A function-local static, created on first use and shared by both public functions.
    static std::map<int, QCursor> cursors;
    return cursors;
}

// A cursor image with its hot spot, which the image's own header carries
// ("width height colours characters x y").
QCursor LoadCursorResource(int resource) {
    const QString name = QStringLiteral(":/cursors/cursor%1.xpm").arg(resource);
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw plat::Exception("Cursor resource " + std::to_string(resource) + " is missing");
    int width = 0, height = 0, colours = 0, characters = 0, x = -1, y = -1;
    // Only the first line that starts with a quote is parsed. Fields it lacks keep their defaults,
    // so a header without a hot spot leaves x or y at -1 and is reported as damaged.
    for (QByteArray line; !(line = file.readLine()).isEmpty();) {
        if (line.startsWith('"')) {
            std::sscanf(line.constData() + 1, "%d %d %d %d %d %d", &width, &height, &colours,
                        &characters, &x, &y);
            break;
        }
    }
    const QPixmap image(name, "XPM");
    if (image.isNull() || x < 0 || y < 0)
        throw plat::Exception("Cursor resource " + std::to_string(resource) + " is damaged");
    return QCursor(image, x, y);
}

} // namespace

void LoadMapCursors() {
    for (int i = 0; i < kMapCursorCount; ++i)
        ScreenCursors()[i + 1] = LoadCursorResource(kFirstMapCursorResource + i);
}

std::optional<QCursor> ScreenCursor(int id) {
    const auto found = ScreenCursors().find(id);
    if (found == ScreenCursors().end())
        return std::nullopt;
    return found->second;
}

} // namespace appc
