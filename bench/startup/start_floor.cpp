// The floor of a start: the least a toolkit program does to show a picture - it opens a window
// the size of the screen and paints one picture of strong colours into it. The startup benchmark
// starts it beside the program's editions and sets their first live picture against it.
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWidget>

namespace {

class PictureWindow : public QWidget {
public:
    PictureWindow()
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // colour bars, as a camera's test picture has them
        QImage picture(size(), QImage::Format_RGB32);
        static const QRgb bars[] = {qRgb(230, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 230), qRgb(230, 230, 20),
                                    qRgb(20, 210, 230), qRgb(220, 30, 220)};
        for (int y = 0; y < picture.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                row[x] = bars[x * 6 / std::max(picture.width(), 1)];
        }
        QPainter(this).drawImage(0, 0, picture);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    PictureWindow w;
    // the whole screen, as the program's window takes it (there may be no window manager to ask)
    w.setGeometry(QGuiApplication::primaryScreen()->geometry());
    w.show();
    return app.exec();
}
