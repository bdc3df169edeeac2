#include "video/export/NativeVideoExporter.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The route choice asks whether VAAPI really encodes here; the probe runs on first use.
    shrinkwell::NativeVideoExporter::installHardwareCheck();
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
