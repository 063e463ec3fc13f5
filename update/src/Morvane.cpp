// The update program: converts a project of format 5.0 into format 5.1.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Project updaten naar V5.22"));
    window.resize(640, 420);
    window.show();
    return app.exec();
}
