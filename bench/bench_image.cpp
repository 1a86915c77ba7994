// The image round trip a user waits for: load and identify a 64 kB EPROM
// file, read every map cell and axis point, save it again as 64 kB.

#include "image/eprom.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// An LH 2.3 image with plausible axis headers in front of its small maps.
QByteArray SyntheticLH23() {
    QByteArray image(16384, static_cast<char>(0xFF));
    image.replace(0x3FF0, 5, "QVL-D", 5);
    for (int32_t a = 0; a < 0x3000; ++a) image[a] = static_cast<char>((a * 7 + 3) & 0x7F);
    for (int32_t a = 0x3300; a < 0x3700; ++a) image[a] = static_cast<char>(a & 0xFF);
    for (int32_t map : {0x3720, 0x3740, 0x3760, 0x376C, 0x3778, 0x379C, 0x380E, 0x3946, 0x3958, 0x396A, 0x3976,
                        0x3FC3, 0x3FD7}) {
        image[map] = 0;
        image[map + 1] = 4;  // four points, 16 apart
        for (int32_t k = 0; k < 4; ++k) image[map + 2 + k] = 16;
    }
    return image;
}

int64_t ReadAllMaps(const EPROM& e) {
    int64_t sum = 0;
    for (int16_t map = 1; map <= EPROM_MAP_IDS; ++map) {
        if (e.GetMapAddr(map) == 0) continue;
        const int16_t width = e.GetMapXAxisWidth(map);
        const int16_t rows = (map <= 3) ? 16 : 1;
        for (int16_t x = 0; x < width; ++x) sum += e.GetMapXAxisPoint(map, static_cast<uint8_t>(x));
        for (int16_t y = 0; y < rows; ++y) {
            if (rows > 1) sum += e.LH_GetMAFAxisPoint(y);
            for (int16_t x = 0; x < width; ++x) sum += e.ReadMapCell(map, x, y);
        }
    }
    return sum;
}

void BM_LoadReadSave64kB(benchmark::State& state) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.bin"));
    const QString out = dir.filePath(QStringLiteral("out.bin"));
    {
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly) || f.write(SyntheticLH23().repeated(4)) != 65536) {
            state.SkipWithError("cannot write the input file");
            return;
        }
    }
    for (auto _ : state) {
        EPROM e;
        if (!e.LoadFromFile(in).isEmpty() || e.GetImageVariant() != IMAGEVARIANT_LH23) {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(ReadAllMaps(e));
        if (!e.SaveToFile(out, EPROMFILEFORMAT_27C512)) {
            state.SkipWithError("save failed");
            return;
        }
    }
}
BENCHMARK(BM_LoadReadSave64kB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
