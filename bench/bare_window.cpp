#include <QApplication>
#include <QWidget>

// The yardstick for the program's start-up and closing: a window that only
// shows itself.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.show();
    return app.exec();
}
