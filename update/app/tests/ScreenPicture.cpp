// A picture of what the X server's screen shows, for a person to look at
// after a test that drives the program's windows.
//   morvane_screen_picture FILE.png
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.png\n", argv[0]);
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen && screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1])))
        return 0;
    std::fprintf(stderr, "the screen could not be saved as %s\n", argv[1]);
    return 1;
}
