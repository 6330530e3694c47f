// Replays a fuzz corpus folder through the fuzz target, without libFuzzer.
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>

// Defined by the fuzz target linked in; C linkage and the signature must match it. An input that
// makes it abort ends the whole replay.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    int replayed = 0;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files)) {
        QFile file(entry.filePath());
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray bytes = file.readAll();
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
        ++replayed;
    }
    std::printf("replayed %d inputs\n", replayed);
    // An empty or missing folder fails, so a wrong path can't pass for a successful replay.
    return replayed > 0 ? 0 : 1;
}
