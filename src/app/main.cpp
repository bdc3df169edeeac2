#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Pressbloom");
    QApplication::setOrganizationName("Shrinkwell");

    QMainWindow window;
    window.setWindowTitle("Pressbloom");
    auto* placeholder = new QLabel(QObject::tr("Pressbloom"), &window);
    placeholder->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(placeholder);
    window.resize(1100, 720);
    window.show();
    return app.exec();
}
