// Loaded into the program by a test that drives its real window
// (LD_PRELOAD): every standard message box the program makes is also written
// to the file MORVANE_BOX_LOG names, as "PID TITLE: TEXT" a line, so that the
// test can read what a box says; the X server shows only its picture.
// The box's constructor is taken over by its name and handed on to Qt's.
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

// QMessageBox::QMessageBox(Icon, const QString&, const QString&, StandardButtons,
// QWidget*, Qt::WindowFlags), the complete-object constructor, by its linker name.
#define BOX_CONSTRUCTOR                                                                            \
    "_ZN11QMessageBoxC1ENS_4IconERK7QStringS3_6QFlagsINS_14StandardButtonEEP7QWidgetS4_IN2Qt10"    \
    "WindowTypeEE"

namespace {

using TBoxConstructor = void (*)(QMessageBox*, QMessageBox::Icon, const QString&, const QString&,
                                 QMessageBox::StandardButtons, QWidget*, Qt::WindowFlags);

// Appends one line; a box is shown whether or not the line can be written.
void LogBox(const QString& title, const QString& text) {
    const char* name = std::getenv("MORVANE_BOX_LOG");
    if (!name)
        return;
    if (std::FILE* log = std::fopen(name, "a")) {
        QString line = title + QStringLiteral(": ") + text;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::fprintf(log, "%d %s\n", static_cast<int>(::getpid()), line.toStdString().c_str());
        std::fclose(log);
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) void
LoggedBoxConstructor(QMessageBox* box, QMessageBox::Icon icon, const QString& title,
                     const QString& text, QMessageBox::StandardButtons buttons, QWidget* parent,
                     Qt::WindowFlags flags) __asm__(BOX_CONSTRUCTOR);

void LoggedBoxConstructor(QMessageBox* box, QMessageBox::Icon icon, const QString& title,
                          const QString& text, QMessageBox::StandardButtons buttons,
                          QWidget* parent, Qt::WindowFlags flags) {
    static const auto qtConstructor =
        reinterpret_cast<TBoxConstructor>(::dlsym(RTLD_NEXT, BOX_CONSTRUCTOR));
    if (!qtConstructor) {
        std::fputs("morvane_box_log: this Qt has no such message box constructor\n", stderr);
        std::abort();
    }
    LogBox(title, text);
    qtConstructor(box, icon, title, text, buttons, parent, flags);
}
