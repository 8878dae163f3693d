// The reference of "velmaro-bench start": the least a program needs to show one local page in
// a web view. It prints "reference: first page loaded" when the page has loaded and then runs
// until it is ended.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmaro-bench-view PAGE.html\n");
        return 2;
    }
    QApplication app(argc, argv);
    QWebEngineView view;
    view.resize(890, 760);
    bool reported = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&reported](bool) {
        if (reported)
            return;
        reported = true;
        std::printf("reference: first page loaded\n");
        std::fflush(stdout);
    });
    view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    view.show();
    return app.exec();
}
