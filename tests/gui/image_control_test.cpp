// The image control on its own: what it shows after each change of picture, size or setting
// (it keeps what it converted for the screen and must notice every change), and how it takes a
// painted bitmap over.
#include <QTest>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms.h"
#include "platform/image.h"
#include "platform/qt/control.h"

namespace {

using Rows = std::vector<std::string>;  // one letter a pixel; '.' the parent's background

constexpr QRgb kBackground = 0xFF102030;

TColor ColorOf(char Letter) {
  const int i = Letter - 'a';
  return MakeColor(std::uint8_t(40 * i + 1), std::uint8_t(255 - 30 * i), std::uint8_t(7 * i));
}

TBitmap BitmapOf(const Rows& Picture) {
  TBitmap bitmap;
  bitmap.SetSize(int(Picture[0].size()), int(Picture.size()));
  for (std::size_t y = 0; y < Picture.size(); ++y)
    for (std::size_t x = 0; x < Picture[y].size(); ++x)
      bitmap.Canvas()->SetPixel(int(x), int(y), ColorOf(Picture[y][x]));
  return bitmap;
}

QRgb ScreenRgb(TColor Color) {
  return qRgb(RedOf(Color), GreenOf(Color), BlueOf(Color));
}

// Puts the control in `Parent`, as a form holds its controls.
void PlaceIn(TControl& Control, QWidget& Parent) {
  QWidget* const widget = QtWidgetOf(&Control);
  widget->setParent(&Parent);
  widget->show();
}

// The control's area as its parent paints it.
QImage Grab(QWidget& Parent, const TImage& Image) {
  return Parent.grab(QtWidgetOf(&Image)->geometry())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// The control's area as letters, '?' for a colour that is no letter's.
Rows Seen(QWidget& Parent, const TImage& Image) {
  const QImage area = Grab(Parent, Image);
  Rows rows(std::size_t(area.height()), std::string(std::size_t(area.width()), '?'));
  for (int y = 0; y < area.height(); ++y)
    for (int x = 0; x < area.width(); ++x) {
      const QRgb seen = area.pixel(x, y) | 0xFF000000;
      if (seen == kBackground) rows[std::size_t(y)][std::size_t(x)] = '.';
      for (char letter = 'a'; letter <= 'f'; ++letter) {
        const TColor c = ColorOf(letter);
        if (seen == ScreenRgb(c)) rows[std::size_t(y)][std::size_t(x)] = letter;
      }
    }
  return rows;
}

QString Text(const Rows& R) {
  QStringList lines;
  for (const std::string& row : R)
    lines << QString::fromStdString(row);
  return lines.join('/');
}

}  // namespace

class ImageControlTest : public QObject {
  Q_OBJECT

 private slots:
  void showsEveryChangeAtTheNextPaint() {
    QWidget parent;
    QPalette colors = parent.palette();
    colors.setColor(QPalette::Window, QColor::fromRgb(kBackground));
    parent.setPalette(colors);
    parent.setAutoFillBackground(true);
    parent.resize(20, 20);
    TImage image(nullptr);
    PlaceIn(image, parent);
    image.SetBounds(2, 3, 4, 4);

    // Each step changes one thing on the same control, then the area is looked at.
    const struct Step {
      const char* What;
      std::function<void()> Change;
      Rows Expected;
    } steps[] = {
        {"stretched", [&] { image.SetStretch(true); }, {}},
        {"a picture",
         [&] {
           image.SetPicture(BitmapOf({"ab", "cd"}));
         },
         {"aabb", "aabb", "ccdd", "ccdd"}},
        {"another of the same size, taken over",
         [&] {
           TBitmap next = BitmapOf({"ef", "ab"});
           image.SetPicture(std::move(next));
         },
         {"eeff", "eeff", "aabb", "aabb"}},
        {"a wider control",
         [&] { image.SetBounds(2, 3, 5, 4); },
         {"eeeff", "eeeff", "aaabb", "aaabb"}},
        {"a wider picture",
         [&] { image.SetPicture(BitmapOf({"abcdefed"})); },
         {"abdee", "abdee", "abdee", "abdee"}},
        {"not stretched", [&] { image.SetStretch(false); }, {"abcde", ".....", ".....", "....."}},
        {"centred, cut equally on both sides",
         [&] { image.SetCenter(true); },
         {".....", "bcdef", ".....", "....."}},
        {"a smaller picture",
         [&] { image.SetPicture(BitmapOf({"a"})); },
         {".....", "..a..", ".....", "....."}},
        {"an odd size difference, rounded toward zero",
         [&] {
           image.SetPicture(BitmapOf({"ab", "cd"}));
         },
         {".....", ".ab..", ".cd..", "....."}},
        {"top left", [&] { image.SetCenter(false); }, {"ab...", "cd...", ".....", "....."}},
        {"an empty picture", [&] { image.SetPicture(TBitmap()); }, {}},
    };
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    for (const Step& step : steps) {
      step.Change();
      Rows expected = step.Expected;
      if (expected.empty())
        expected.assign(std::size_t(QtWidgetOf(&image)->height()),
                        std::string(std::size_t(QtWidgetOf(&image)->width()), '.'));
      QCOMPARE(step.What + (": " + Text(Seen(parent, image))), step.What + (": " + Text(expected)));
    }
  }

  // A picture too large to stay in the caches is converted with its reads started early: the
  // same pixels, stretched and centred.
  void showsALargePictureAsASmallOne() {
    constexpr int kWidth = 2000, kHeight = 600;  // 4.8 MB
    TBitmap picture;
    picture.SetSizeForOverwrite(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        picture.ScanLine(y)[x] = MakeColor(std::uint8_t(x), std::uint8_t(y), std::uint8_t(x >> 8));
    QWidget parent;
    TImage image(nullptr);
    PlaceIn(image, parent);
    image.SetBounds(0, 0, 7, 5);
    image.SetStretch(true);
    image.SetPicture(picture);
    const auto expect = [&](const char* What, auto SourceOf) {
      const QImage seen = Grab(parent, image);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
          const auto [sx, sy] = SourceOf(x, y);
          QVERIFY2(seen.pixel(x, y) == ScreenRgb(picture.ScanLine(sy)[sx]),
                   qPrintable(QString("%1: pixel (%2, %3)").arg(What).arg(x).arg(y)));
        }
    };
    expect("stretched", [](int X, int Y) { return std::pair{X * kWidth / 7, Y * kHeight / 5}; });
    image.SetStretch(false);
    image.SetCenter(true);
    expect("centred", [](int X, int Y) {
      return std::pair{X - (7 - kWidth) / 2, Y - (5 - kHeight) / 2};
    });
  }

  // Taking a bitmap over leaves it empty, a copy leaves it as it was, and the picture is the
  // image control's own either way.
  void keepsItsOwnPicture() {
    TImage image(nullptr);
    TBitmap copied = BitmapOf({"ab"});
    image.SetPicture(copied);
    copied.Canvas()->SetPixel(0, 0, ColorOf('f'));
    QCOMPARE(image.Picture().Pixels(), BitmapOf({"ab"}).Pixels());

    TBitmap taken = BitmapOf({"cd"});
    const TColor* block = taken.Pixels().data();
    image.SetPicture(std::move(taken));
    QVERIFY(taken.Empty());
    QVERIFY(taken.Pixels().empty());
    QCOMPARE(image.Picture().Pixels().data(), block);
    QCOMPARE(image.Picture().Pixels(), BitmapOf({"cd"}).Pixels());
  }

  // Frames of one size, each painted into a fresh bitmap and taken over, go back and forth
  // between two blocks of storage: no frame allocates its own.
  void framesOfOneSizeShareTwoBlocks() {
    TImage image(nullptr);
    std::vector<const TColor*> blocks;
    for (int frame = 0; frame < 6; ++frame) {
      TBitmap bitmap;
      bitmap.SetSize(0, 0);
      bitmap.SetSizeForOverwrite(300, 200);
      blocks.push_back(bitmap.Pixels().data());
      image.SetPicture(std::move(bitmap));
    }
    for (std::size_t i = 2; i < blocks.size(); ++i)
      QCOMPARE(blocks[i], blocks[i - 2]);
    QVERIFY(blocks[0] != blocks[1]);
  }
};

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  ImageControlTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "image_control_test.moc"
