#include "plat/ui/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace plat::ui {

namespace {
QString MimeType(std::uint16_t format) {
    return format == kClipboardText
               ? QStringLiteral("text/plain")
               : QStringLiteral("application/x-clipboard-format-%1").arg(format);
}
} // namespace

void TQtClipboard::SetData(std::uint16_t format, std::string data) {
    auto* mime = new QMimeData;
    if (format == kClipboardText) {
        const std::size_t end = data.find('\0');
        mime->setText(QString::fromUtf8(
            data.data(), static_cast<qsizetype>(end == std::string::npos ? data.size() : end)));
    } else {
        mime->setData(MimeType(format),
                      QByteArray(data.data(), static_cast<qsizetype>(data.size())));
    }
    QGuiApplication::clipboard()->setMimeData(mime);
}

bool TQtClipboard::HasFormat(std::uint16_t format) const {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime && mime->hasFormat(MimeType(format));
}

std::string TQtClipboard::GetData(std::uint16_t format) const {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime)
        return {};
    if (format == kClipboardText)
        return mime->hasText() ? mime->text().toStdString() + '\0' : std::string();
    const QByteArray data = mime->data(MimeType(format));
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

} // namespace plat::ui
