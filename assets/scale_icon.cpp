// Writes the app icon at the desktop icon theme's sizes at build time:  zelvio-scale-icon SOURCE OUTPUT SIZE
#include <QImage>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zelvio-scale-icon SOURCE OUTPUT SIZE\n");
        return 2;
    }
    const int size = std::atoi(argv[3]);
    const QImage source(QString::fromLocal8Bit(argv[1]));
    if (source.isNull() || size <= 0) {
        std::fprintf(stderr, "zelvio-scale-icon: cannot read %s or bad size %s\n", argv[1], argv[3]);
        return 1;
    }
    const QImage scaled = source.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!scaled.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "zelvio-scale-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
