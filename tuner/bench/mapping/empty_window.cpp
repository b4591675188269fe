// The floor of the start-up bench: an empty Qt window of Tuner's size, shown
// as soon as the application exists.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setFixedSize(850, 655);
    window.show();
    return QApplication::exec();
}
