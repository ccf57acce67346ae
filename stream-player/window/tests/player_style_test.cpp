// The player's style on Qt's offscreen platform: tokens against the
// window's palette, icons from a bundle of the test's own
// ($ZYL_BUNDLE_ROOT) or the build's, buttons, rows and the sample page.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/zyl_style.hpp"
#include "stream-player/window/field_row.hpp"
#include "stream-player/window/lucide.hpp"
#include "stream-player/window/manager_button_style.hpp"
#include "stream-player/window/manager_icon.hpp"
#include "stream-player/window/page_heading.hpp"
#include "stream-player/window/player_button_style.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/player_surfaces.hpp"
#include "stream-player/window/review_notice.hpp"
#include "stream-player/window/rules/player_icon_files.hpp"
#include "tests/support/offscreen_application.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

namespace fs = std::filesystem;
using host::HostAppearancePreference;

// A square that fills its whole view box, and one in its own green.
constexpr const char* kFullSquare =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24"/></svg>)";
// The fill is written into the drawing so that a tint can be told from the icon's own colour:
// tinted, the square comes out in the text colour, untouched it stays pure green.
constexpr const char* kGreenSquare =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24" fill="#00ff00"/></svg>)";

// The folders are made first because a file stream does not create them. The stream is a
// temporary, so it is flushed and closed before the function returns and the icon can be read
// straight after.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

QColor pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

// `over` drawn on `under` at `opacity`, as the painter blends.
QColor blend(const QColor& over, const QColor& under, double opacity) {
  // Each channel is mixed separately and rounded to the nearest integer: 0 over 255 at an opacity
  // of 0.75 gives 63.75, hence 64.
  const auto mix = [&](int a, int b) { return int(std::lround(a * opacity + b * (1 - opacity))); };
  return {mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue())};
}

// The tolerance applies to each channel separately and includes its limit. Alpha is not compared.
void expectNear(const QColor& actual, const QColor& expected, int tolerance, const std::string& what) {
  EXPECT_NEAR(actual.red(), expected.red(), tolerance) << what;
  EXPECT_NEAR(actual.green(), expected.green(), tolerance) << what;
  EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << what;
}

// The format follows from the .png suffix, and an earlier picture of the same name is replaced.
void saveScreenshot(const QImage& image, const std::string& name) {
  fs::create_directories(ZYL_SCREENSHOT_DIR);
  image.save(QString::fromStdString(std::string(ZYL_SCREENSHOT_DIR) + "/" + name + ".png"));
}

// The aliases below split the tests into named suites over this one fixture. Each test gets a
// fixture object of its own, hence a fresh bundle folder that holds no icons until the test writes
// some.
class PlayerStyleTest : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget, so it is ensured here, ahead of SetUp
  // and the test body.
  PlayerStyleTest() { test::OffscreenApplication::ensure(); }
  void SetUp() override {
    // Light is the baseline that many tests rely on without saying so: they compare with
    // PlayerStyle::color(token, false) and apply no appearance themselves.
    host::apply(HostAppearancePreference::light);
    // The looked-up texts in one language whatever the machine prefers.
    host::HostLocalization::select(host::HostLanguagePreference::indonesian);
  }
  // Needed because some tests end in dark: the token test's last case and the sample page's second
  // pass both leave it applied.
  void TearDown() override { host::apply(HostAppearancePreference::light); }

  // Mirrors the layout below ZYL_BUILD_ROOT, so an icon written here is found the way an installed
  // one would be.
  fs::path resources() const { return bundle.path() / "share" / "zyl-stream"; }

  // Must stay declared before root, whose initialiser reads this path. Members are destroyed in
  // reverse order, so the variable is released before the folder goes.
  test::TempFolder bundle;
  test::ScopedEnvironment root{"ZYL_BUNDLE_ROOT", bundle.path().string()};
};

using PlayerStyleColors = PlayerStyleTest;

// The expected value comes from the token table and the case's dark flag, so this checks the
// choice between the two values of a token, not the values themselves. The accent pair is also
// pinned to literal numbers.
TEST_F(PlayerStyleColors, TokensFollowTheAppearanceOfTheWidgetsWindow) {
  struct Case {
    const char* what;
    HostAppearancePreference appearance;
    std::optional<QColor> window;  // a palette of the widget's own
    bool dark;
  };
  // The third case separates the two possible sources: dark is applied, but the window's own grey
  // decides, and the light values are expected. Asking the application's appearance instead of the
  // window would fail here.
  const Case cases[] = {
      {"light", HostAppearancePreference::light, std::nullopt, false},
      {"dark", HostAppearancePreference::dark, std::nullopt, true},
      // Neither clearly dark nor light: the light values.
      {"middle grey", HostAppearancePreference::dark, QColor(128, 128, 128), false},
  };
  for (const auto& c : cases) {
    host::apply(c.appearance);
    QWidget window;
    auto* child = new QWidget(&window);
    if (c.window) {
      // Starts from the window's current palette and replaces one role, so the other colours
      // remain those of the dark appearance.
      QPalette palette = window.palette();
      palette.setColor(QPalette::Window, *c.window);
      window.setPalette(palette);
    }
    for (const auto token : kPlayerTokens) {
      EXPECT_EQ(PlayerStyle::color(token, *child), host::ZYLStyle::color(tokenValue(token, c.dark)))
          << c.what << " " << tokenName(token);
    }
    // These two are the same numbers in all three cases: the accent and its ink do not change with
    // the appearance.
    EXPECT_EQ(PlayerStyle::color(PlayerToken::accent, *child), QColor(255, 187, 0)) << c.what;
    EXPECT_EQ(PlayerStyle::color(PlayerToken::accentInk, *child), QColor(23, 19, 0)) << c.what;
  }
}

// The page is styled and shown once, and the loop then changes nothing but the appearance. What is
// checked is therefore that existing widgets follow a change, not that new ones start out right.
TEST_F(PlayerStyleColors, APageIsRepaintedInTheNewAppearance) {
  QWidget page;
  page.resize(300, 320);
  auto* layout = new QVBoxLayout(&page);
  auto* label = new QLabel("Teks", &page);
  auto* card = new QWidget(&page);
  // Tall enough that the centre is clear of the outline. With a height of 80, the centre lies
  // about 40 pixels below the top row, which is read separately as the border.
  card->setFixedHeight(80);
  auto* heading = new PageHeading("Umum", "Tampilan", &page);
  auto* button = new QPushButton("Stop", &page);
  PlayerButtonStyle{false, true}.apply(*button);
  layout->addWidget(label);
  layout->addWidget(card);
  layout->addWidget(heading);
  layout->addWidget(button);
  playerPage(page);
  playerCard(*card);
  page.show();

  // Light comes twice so that the way back from dark is tested too. The first pass repeats what
  // SetUp applied and serves as the starting point.
  for (const bool dark : {false, true, false}) {
    host::apply(dark ? HostAppearancePreference::dark : HostAppearancePreference::light);
    // Delivers the queued change and layout events. The geometry read below is valid only after
    // the first of these runs, as the layout has placed nothing before it.
    QCoreApplication::processEvents();
    const QImage image = page.grab().toImage();
    const QPoint inCard = card->geometry().center();
    EXPECT_EQ(pixel(image, 2, 2), PlayerStyle::color(PlayerToken::background, dark)) << dark;
    EXPECT_EQ(pixel(image, inCard.x(), inCard.y()), PlayerStyle::color(PlayerToken::card, dark)) << dark;
    // The card's topmost row, taken at its middle so that a rounded corner cannot get in the way.
    EXPECT_EQ(pixel(image, inCard.x(), card->geometry().top()), PlayerStyle::color(PlayerToken::border, dark))
        << dark;
    EXPECT_EQ(label->palette().color(QPalette::WindowText), PlayerStyle::color(PlayerToken::text, dark)) << dark;
    // Children that keep colours of their own follow too.
    EXPECT_EQ(heading->subtitle->palette().color(QPalette::WindowText),
              PlayerStyle::color(PlayerToken::secondary, dark))
        << dark;
    EXPECT_EQ(button->palette().color(QPalette::ButtonText), PlayerStyle::color(PlayerToken::text, dark)) << dark;
    // Four pixels in from the left at half height: past the outline but still before the label, so
    // the pixel shows the fill.
    const QPoint inButton = button->geometry().topLeft() + QPoint(4, button->height() / 2);
    EXPECT_EQ(pixel(image, inButton.x(), inButton.y()), PlayerStyle::color(PlayerToken::card, dark)) << dark;
    EXPECT_EQ(page.palette().color(QPalette::Highlight), QColor(255, 187, 0)) << dark;
  }
}

using PlayerStyleImages = PlayerStyleTest;

// A missing icon must not shift the things around it: the image is null yet reports 24 by 24, and
// the widget keeps the size it was asked for.
TEST_F(PlayerStyleImages, AnUnknownIconIsEmptyButKeepsItsSquare) {
  const auto image = PlayerStyle::image("no-such-icon");
  EXPECT_TRUE(image.isNull());
  EXPECT_EQ(image.size(), QSizeF(24, 24));

  QWidget page;
  playerPage(page);
  auto* icon = new Lucide("no-such-icon", 20, &page);
  page.resize(40, 40);
  EXPECT_EQ(icon->size(), QSize(20, 20));
  const QImage grabbed = page.grab().toImage();
  for (int y = 0; y < 20; ++y) {
    // The icon sits at the page's origin, so the loops cover exactly its square. An assertion
    // stops at the first wrong pixel, where an expectation could report up to 400.
    for (int x = 0; x < 20; ++x) ASSERT_EQ(pixel(grabbed, x, y), PlayerStyle::color(PlayerToken::background, false));
  }
}

TEST_F(PlayerStyleImages, TheBundlesIconWinsAndIsTintedWithTheForeground) {
  const QColor foreground = PlayerStyle::color(PlayerToken::error, false);
  // Builds a new icon on every call, because the bundle's contents change between the two calls.
  // The colour is set on the icon's own palette, so the tint has to come from there.
  const auto draw = [&] {
    QWidget holder;
    holder.resize(24, 24);
    auto* icon = new Lucide("eye", 24, &holder);
    QPalette palette = icon->palette();
    palette.setColor(QPalette::WindowText, foreground);
    icon->setPalette(palette);
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, so pixels the icon does not touch keep
    // an alpha of 0. The corner check further down depends on that.
    icon->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  };
  write(resources() / "Icons" / "eye.svg", kFullSquare);
  QImage bundled = draw();
  // The square covers the corner; the icon set's eye does not.
  EXPECT_EQ(pixel(bundled, 1, 1), foreground);
  EXPECT_EQ(pixel(bundled, 12, 12), foreground);

  // With the bundle's file gone, the same name has to be found in the source tree.
  fs::remove(resources() / "Icons" / "eye.svg");
  // Placed after the bundle's half of the test, so those expectations still count in a build
  // without the fallback.
  if (!PlayerStyle::repository()) GTEST_SKIP() << "configured without the source-tree fallback";
  const QImage fromSource = draw();
  EXPECT_EQ(qAlpha(fromSource.pixel(1, 1)), 0);
  // Guards the loop below, which would pass on an empty picture because it compares nothing there.
  bool tinted = false;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 24; ++x) {
      const QColor color = fromSource.pixelColor(x, y);
      // Partly covered edge pixels are left out: their colour is stored multiplied by alpha, and
      // converting it back can be off by rounding.
      if (color.alpha() == 255) {
        EXPECT_EQ(color.rgb(), foreground.rgb());
        tinted = true;
      }
    }
  }
  EXPECT_TRUE(tinted) << "the icon set's eye drew nothing";
}

TEST_F(PlayerStyleImages, TheBuildCopiesEveryIconTheViewsUse) {
  // Named directly instead of through ZYL_BUNDLE_ROOT, which the fixture points at its own folder.
  const fs::path built = fs::path(ZYL_BUILD_ROOT) / "share" / "zyl-stream";
  for (const auto& file : playerIconFiles()) {
    const auto path = built / file.folder / (std::string(file.name) + ".svg");
    // The renderer is invalid both for a file that is absent and for one that cannot be parsed as
    // SVG, so one check covers both.
    EXPECT_TRUE(QSvgRenderer(QString::fromStdString(path.string())).isValid())
        << file.folder << "/" << file.name << ": no icon " << file.icon;
  }
}

TEST_F(PlayerStyleImages, TheOutfitFacesResolveByName) {
  PlayerStyle::registerFonts();
  // Without registered faces there is no family to compare with, so the test is skipped instead of
  // failing.
  if (host::ZYLStyle::registeredFamily(host::TypefaceFace::semibold).isEmpty()) {
    GTEST_SKIP() << "the build has no TrueType faces (no woff2_decompress)";
  }
  struct Case {
    const char* face;
    int weight;
  };
  // The last case is a name outside the set and must fall back to weight 400 in the regular face.
  for (const auto& c : {Case{"Outfit-Regular", 400}, Case{"Outfit-Medium", 500}, Case{"Outfit-SemiBold", 600},
                        Case{"Outfit-Bold", 700}, Case{"Nothing-Such", 400}}) {
    const QFont font = PlayerStyle::font(c.face, 23);
    EXPECT_EQ(font.weight(), c.weight) << c.face;
    EXPECT_EQ(font.pixelSize(), 23) << c.face;
    // QFont reports what was requested, QFontInfo what was matched. Only the latter shows that the
    // registered face is really used and not a substitute.
    EXPECT_EQ(QFontInfo(font).family(), host::ZYLStyle::registeredFamily(host::faceForWeight(c.weight))) << c.face;
  }
  // A second registration adds nothing.
  const auto families = QFontDatabase::families().size();
  PlayerStyle::registerFonts();
  EXPECT_EQ(QFontDatabase::families().size(), families);
}

using PlayerStyleButtons = PlayerStyleTest;

// The button alone on a page, grabbed.
struct PlacedButton {
  // The style goes on before the size hint is read, since height and padding come from it. The
  // page is 20 pixels larger both ways and the button sits at (10, 10), which leaves a margin of
  // 10 all round for the pixel reads.
  explicit PlacedButton(const std::function<void(QPushButton&)>& style) {
    button = new QPushButton("Hubungkan", &page);
    style(*button);
    button->resize(button->sizeHint());
    page.resize(button->width() + 20, button->height() + 20);
    button->move(10, 10);
    playerPage(page);
  }
  // Renders anew on each call, so a state set on the button in between shows in the next picture.
  // The page need not be shown for this.
  QImage grab() { return page.grab().toImage(); }
  // Above the label, inside the outline, clear of the corners: fill only,
  // whatever face the label is drawn in (a route choice has no padding).
  QColor fill() { return pixel(grab(), 10 + button->width() / 2, 10 + 3); }
  // The button's leftmost column at half height. For a 48 pixel button that is (10, 34).
  QColor edge() { return pixel(grab(), 10, 10 + button->height() / 2); }

  QWidget page;
  QPushButton* button = nullptr;
};

TEST_F(PlayerStyleButtons, PlayerButtonsTakeTheirSizeColoursAndStateOpacity) {
  const QColor background = PlayerStyle::color(PlayerToken::background, false);
  const QColor accent(255, 187, 0);
  struct Case {
    const char* what;
    PlayerButtonStyle style;
    int height;
    QColor fill, edge;
  };
  // A primary button has the accent as its edge too, so no separate outline shows; the other two
  // are told apart by height alone.
  const Case cases[] = {
      {"primary", {true, false}, 48, accent, accent},
      {"plain", {false, false}, 40, PlayerStyle::color(PlayerToken::card, false),
       PlayerStyle::color(PlayerToken::border, false)},
      {"compact", {false, true}, 36, PlayerStyle::color(PlayerToken::card, false),
       PlayerStyle::color(PlayerToken::border, false)},
  };
  for (const auto& c : cases) {
    PlacedButton placed([&](QPushButton& button) { c.style.apply(button); });
    EXPECT_EQ(placed.button->height(), c.height) << c.what;
    EXPECT_EQ(placed.fill(), c.fill) << c.what;
    EXPECT_EQ(placed.edge(), c.edge) << c.what;
    // Pressing fades the whole button towards the page, so the expected fill is a mix with the
    // page's background. The tolerance of 2 absorbs rounding in the painter.
    placed.button->setDown(true);
    expectNear(placed.fill(), blend(c.fill, background, 0.75), 2, std::string(c.what) + " pressed");
  }

  PlacedButton disabled([](QPushButton& button) { PlayerButtonStyle{true, false}.apply(button); });
  disabled.button->setEnabled(false);
  expectNear(disabled.fill(), blend(accent, background, 0.45), 2, "disabled primary");
  const QImage released = disabled.grab();
  disabled.button->setDown(true);
  // Compares the whole picture, so a change in the label or outline would be noticed as well as
  // one in the fill.
  EXPECT_EQ(disabled.grab(), released) << "a disabled button shows no pressed state";
  EXPECT_EQ(disabled.button->font().weight(), 600);
}

TEST_F(PlayerStyleButtons, ManagerButtonsOutlineOnlyANeutralRouteChoice) {
  const QColor accent(255, 187, 0);
  const QColor field = PlayerStyle::color(PlayerToken::field, false);
  const QColor border = PlayerStyle::color(PlayerToken::border, false);
  struct Case {
    const char* what;
    ManagerButtonStyle style;
    QColor fill;
    bool outlined;
  };
  // The outline needs a route choice that is not primary. The last case has the route flag set and
  // still must not show one.
  const Case cases[] = {
      {"primary", {true, 40, false}, accent, false},
      {"neutral", {false, 40, false}, field, false},
      {"route choice", {false, 48, true}, field, true},
      {"primary route choice", {true, 48, true}, accent, false},
  };
  for (const auto& c : cases) {
    PlacedButton placed([&](QPushButton& button) { c.style.apply(button); });
    EXPECT_EQ(placed.button->height(), int(c.style.height)) << c.what;
    EXPECT_EQ(placed.fill(), c.fill) << c.what;
    // Reads the leftmost column: it equals the border colour when outlined and otherwise must
    // differ from it, as the fill reaches the edge.
    EXPECT_EQ(placed.edge() == border, c.outlined) << c.what;
    // Label width plus the padding on both sides.
    const int text = QFontMetrics(placed.button->font()).horizontalAdvance("Hubungkan");
    // The padding is 24 in total. A label 70 pixels wide gives a button of 94, or of 70 for a
    // route choice.
    EXPECT_EQ(placed.button->width(), text + (c.style.routeChoice ? 0 : 24)) << c.what;
  }
}

TEST_F(PlayerStyleButtons, AButtonsOwnManagerStyleWinsOverItsContainers) {
  QWidget container;
  auto* own = new QPushButton("Own", &container);
  auto* shared = new QPushButton("Shared", &container);
  ManagerButtonStyle{true, 30, false}.apply(*own);
  // Applied after the button's own style on purpose: the later call on the container must not
  // overwrite what was set on the button itself.
  ManagerButtonStyle{false, 44, false}.applyToButtonsIn(container);
  EXPECT_EQ(own->sizeHint().height(), 30);
  EXPECT_EQ(shared->sizeHint().height(), 44);
  // The other order: a style set on the button after the container's takes over from it.
  ManagerButtonStyle{false, 50, false}.apply(*shared);
  EXPECT_EQ(shared->sizeHint().height(), 50);
}

using PlayerStyleManagerIcon = PlayerStyleTest;

TEST_F(PlayerStyleManagerIcon, FramesFollowSizeAndWidth) {
  write(resources() / "Manager" / "settings.svg", kFullSquare);
  struct Case {
    std::optional<qreal> width;
    qreal size;
    QSize frame;
  };
  // Without a width the frame is square. A width replaces the horizontal side alone, so size 22
  // with width 42 gives 42 by 22.
  for (const auto& c : {Case{std::nullopt, 28, {28, 28}}, Case{42, 22, {42, 22}}}) {
    ManagerIcon icon("settings", c.size, c.width);
    EXPECT_TRUE(icon.loaded());
    EXPECT_EQ(icon.size(), c.frame);
    EXPECT_TRUE(icon.accessibleName().isEmpty());
  }
}

TEST_F(PlayerStyleManagerIcon, AMissingIconTakesNoSpace) {
  QWidget row;
  auto* layout = new QHBoxLayout(&row);
  layout->setContentsMargins(0, 0, 0, 0);
  // Margins and spacing are zero so that the label's x is 0 exactly when the icon takes up
  // nothing.
  layout->setSpacing(0);
  auto* icon = new ManagerIcon("no-such-icon", 24);
  auto* after = new QLabel("x");
  layout->addWidget(icon);
  layout->addWidget(after);
  row.show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(icon->loaded());
  // The row is shown by now, and a child that was not hidden explicitly would be visible with it.
  EXPECT_FALSE(icon->isVisible());
  EXPECT_EQ(icon->sizeHint(), QSize(0, 0));
  EXPECT_EQ(after->x(), 0);
}

TEST_F(PlayerStyleManagerIcon, TheBundlesManagerFolderComesFirstAndOnlyAndroidKeepsItsColours) {
  const QColor text = PlayerStyle::color(PlayerToken::text, false);
  // The icon fills the 24 by 24 page from its origin, so the pixel at (1, 1) is the icon's corner,
  // or the page's background where the drawing leaves the corner free.
  const auto drawn = [&](const std::string& name) {
    QWidget page;
    playerPage(page);
    new ManagerIcon(name, 24, std::nullopt, &page);
    page.resize(24, 24);
    return pixel(page.grab().toImage(), 1, 1);
  };
  // The same drawing goes under two names, so the name alone can account for the difference in
  // colour.
  write(resources() / "Manager" / "android-quon.svg", kGreenSquare);
  write(resources() / "Manager" / "green.svg", kGreenSquare);
  EXPECT_EQ(drawn("android-quon"), QColor(0, 255, 0));
  EXPECT_EQ(drawn("green"), text);

  // The bundle's square covers the corner; the icon set's settings does not.
  write(resources() / "Manager" / "settings.svg", kFullSquare);
  EXPECT_EQ(drawn("settings"), text);
  fs::remove(resources() / "Manager" / "settings.svg");
  if (!PlayerStyle::repository()) GTEST_SKIP() << "configured without the source-tree fallback";
  EXPECT_TRUE(ManagerIcon("settings", 24).loaded());
  // The source tree's icon leaves its corner free, so the background here proves that the full
  // square is no longer in use.
  EXPECT_EQ(drawn("settings"), PlayerStyle::color(PlayerToken::background, false));
}

using PlayerStyleViews = PlayerStyleTest;

TEST_F(PlayerStyleViews, AFieldRowWithoutDetailCentresItsTitleAgainstTheControl) {
  auto* control = new QWidget;
  // Taller than the title, so the control sets the row's height: 60 plus the 16 the row adds makes
  // 76.
  control->setFixedHeight(60);
  FieldRow row("Bahasa", "", control);
  row.resize(600, row.sizeHint().height());
  row.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(row.detail, nullptr);
  EXPECT_EQ(row.frame->width(), FieldRow::kContentWidth);
  EXPECT_EQ(row.height(), 60 + 16);
  // Both centres are mapped into the row, since their own coordinates are relative to different
  // parents. One pixel of slack covers the integer rounding of a rectangle's centre.
  const int titleCentre = row.title->mapTo(&row, row.title->rect().center()).y();
  const int controlCentre = control->mapTo(&row, control->rect().center()).y();
  EXPECT_NEAR(titleCentre, controlCentre, 1);
  EXPECT_EQ(control->width(), FieldRow::kContentWidth);

  FieldRow detailed("Bahasa", "Bahasa antarmuka", new QLineEdit);
  // An assertion, because the next lines dereference the pointer; a row with an empty detail has
  // none.
  ASSERT_NE(detailed.detail, nullptr);
  EXPECT_EQ(detailed.detail->font().pixelSize(), 13);
  EXPECT_EQ(detailed.detail->palette().color(QPalette::WindowText), PlayerStyle::color(PlayerToken::secondary, false));
}

TEST_F(PlayerStyleViews, HeadingsAndRowsShowTheirTextsInTheInterfaceLanguage) {
  // Set before the views are built, replacing the Indonesian chosen in SetUp. Nothing needs
  // restoring, as SetUp selects the language again for the next test.
  host::HostLocalization::select(host::HostLanguagePreference::english);
  PageHeading heading("Umum", "Tampilan");
  EXPECT_EQ(heading.title->text(), "General");
  EXPECT_EQ(heading.subtitle->text(), "Appearance");
  EXPECT_EQ(heading.title->font().pixelSize(), 23);
  EXPECT_EQ(heading.title->font().weight(), 600);
  EXPECT_EQ(heading.subtitle->font().pixelSize(), 13);
  EXPECT_EQ(heading.layout()->spacing(), 5);
  // The two texts swap places compared with the heading, so both are looked up as title and as
  // second line.
  FieldRow row("Tampilan", "Umum", new QWidget);
  EXPECT_EQ(row.title->text(), "Appearance");
  EXPECT_EQ(row.detail->text(), "General");
  // Without a row of the catalog, a text stays as written.
  EXPECT_EQ(PageHeading("Tanpa baris katalog", "").title->text(), "Tanpa baris katalog");
}

TEST_F(PlayerStyleViews, TheReviewNoticeShowsOnlyInReview) {
  QWidget column;
  auto* layout = new QVBoxLayout(&column);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* notice = new ReviewNotice(false);
  auto* below = new QLabel("Isi");
  layout->addWidget(notice);
  layout->addWidget(below);
  column.resize(400, 100);
  column.show();
  QCoreApplication::processEvents();
  // The layout keeps its default spacing, so the label at y 0 shows that the notice takes up
  // neither height nor a gap.
  EXPECT_EQ(notice->height(), 0);
  EXPECT_EQ(below->y(), 0);
  EXPECT_EQ(notice->text, nullptr);

  ReviewNotice review(true);
  review.resize(review.sizeHint().width() + 100, review.sizeHint().height());
  ASSERT_NE(review.text, nullptr);
  EXPECT_EQ(review.text->text(), QString::fromUtf8("Pratinjau UI Linux · Data contoh · Tidak terhubung ke Host"));
  EXPECT_GE(review.sizeHint().height(), 14 + 20);
  EXPECT_EQ(review.font().pixelSize(), 13);
  EXPECT_EQ(review.text->palette().color(QPalette::WindowText), PlayerStyle::color(PlayerToken::secondary, false));
  EXPECT_EQ(pixel(review.grab().toImage(), 2, 2), PlayerStyle::color(PlayerToken::pane, false));
}

// Heading, field rows in a card, both button kinds and icons, as the
// player's views put them together; saved for the eye in both appearances.
std::unique_ptr<QWidget> samplePage() {
  // The layouts hand every widget added below to the page or the card, so destroying the page
  // frees them all.
  auto page = std::make_unique<QWidget>();
  auto* column = new QVBoxLayout(page.get());
  // No margin at the sides or top, so the notice spans the page's full width and reaches its
  // corner, where the test reads the pane colour. The body below brings its own side margins.
  column->setContentsMargins(0, 0, 0, 24);
  column->setSpacing(16);
  column->addWidget(new ReviewNotice(true));

  auto* body = new QVBoxLayout;
  body->setContentsMargins(28, 8, 28, 0);
  body->setSpacing(16);
  column->addLayout(body);
  body->addWidget(new PageHeading("Umum", "Tampilan dan bahasa Player. Perubahan berlaku setelah diterapkan."));

  auto* card = new QWidget;
  auto* rows = new QVBoxLayout(card);
  auto* appearance = new QComboBox;
  appearance->addItems({"Sistem", "Terang", "Gelap"});
  rows->addWidget(new FieldRow("Tampilan", "Ikuti sistem atau pilih terang atau gelap.", appearance));
  auto* name = new QLineEdit("Ruang kerja");
  rows->addWidget(new FieldRow("Nama Player", "", name));
  rows->addWidget(new FieldRow("Statistik", "Tampilkan statistik sesi di atas video.", new QCheckBox("Aktif")));
  playerCard(*card);
  body->addWidget(card);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  const auto withIcon = [](QPushButton* button, const char* icon) {
    // Renders the icon to a fixed 20 by 20 picture at the moment of the call, so the bundle must
    // already be selected when the page is built.
    button->setIcon(QIcon(QPixmap::fromImage(PlayerStyle::image(icon).rendered({20, 20}, 1, Qt::black))));
    button->setIconSize({20, 20});
    return button;
  };
  auto* connect = withIcon(new QPushButton("Hubungkan"), "play");
  PlayerButtonStyle{true, false}.apply(*connect);
  auto* stop = withIcon(new QPushButton("Stop"), "square");
  PlayerButtonStyle{false, true}.apply(*stop);
  auto* settings = new QPushButton("Pengaturan");
  PlayerButtonStyle{false, false}.apply(*settings);
  auto* disabled = new QPushButton("Terapkan");
  PlayerButtonStyle{true, false}.apply(*disabled);
  disabled->setEnabled(false);
  for (auto* button : {connect, stop, settings, disabled}) buttons->addWidget(button);
  buttons->addStretch(1);
  body->addLayout(buttons);

  auto* manager = new QHBoxLayout;
  manager->setSpacing(12);
  auto* open = new QPushButton("Buka sesi");
  ManagerButtonStyle{true, 40, false}.apply(*open);
  auto* search = new QPushButton("Cari komputer");
  ManagerButtonStyle{false, 40, false}.apply(*search);
  auto* internet = new QPushButton("Internet");
  ManagerButtonStyle{false, 40, true}.apply(*internet);
  // A route choice has no padding of its own, so without a minimum the button would be as narrow
  // as its label.
  internet->setMinimumWidth(104);
  for (auto* button : {open, search, internet}) manager->addWidget(button);
  for (const char* icon : {"connect", "refresh", "settings", "more-vertical"}) manager->addWidget(new ManagerIcon(icon, 24));
  manager->addStretch(1);
  body->addLayout(manager);

  auto* icons = new QHBoxLayout;
  icons->setSpacing(14);
  for (const char* icon : {"monitor", "keyboard", "mouse", "gamepad-2", "triangle-alert", "info", "fullscreen",
                           "folder-up", "ellipsis", "hand", "pause", "chevron-down"}) {
    icons->addWidget(new Lucide(icon, 24));
  }
  icons->addStretch(1);
  body->addLayout(icons);
  body->addStretch(1);

  // Comes last, once all children are in place.
  playerPage(*page);
  page->resize(760, 560);
  return page;
}

TEST_F(PlayerStyleViews, TheSamplePageInBothAppearances) {
  // The build's own share/zyl-stream: its icons and faces.
  test::ScopedEnvironment buildBundle("ZYL_BUNDLE_ROOT", std::string(ZYL_BUILD_ROOT));
  // Must follow the switch of the bundle root, so that the faces are looked for in the build's
  // folder.
  PlayerStyle::registerFonts();
  for (const bool dark : {false, true}) {
    host::apply(dark ? HostAppearancePreference::dark : HostAppearancePreference::light);
    // Built anew for each appearance after it is applied; following a change while shown is tested
    // elsewhere.
    auto page = samplePage();
    page->show();
    QCoreApplication::processEvents();
    const QImage image = page->grab().toImage();
    saveScreenshot(image, dark ? "player-style-sample-dark" : "player-style-sample-light");
    EXPECT_EQ(pixel(image, image.width() - 2, image.height() - 2), PlayerStyle::color(PlayerToken::background, dark));
    EXPECT_EQ(pixel(image, 2, 2), PlayerStyle::color(PlayerToken::pane, dark));
    // All three field rows share one card, so whichever is found first leads to it.
    const auto* card = page->findChildren<FieldRow*>().front()->parentWidget();
    // Six pixels in from the card's left side, between the outline and the rows, where nothing but
    // the card's fill is drawn.
    const QPoint inside = card->mapTo(page.get(), QPoint(6, card->height() / 2));
    EXPECT_EQ(pixel(image, inside.x(), inside.y()), PlayerStyle::color(PlayerToken::card, dark));
    // Walks the finished page instead of a list of names, so an icon added to the sample is
    // checked without further work.
    for (auto* icon : page->findChildren<ManagerIcon*>()) EXPECT_TRUE(icon->loaded()) << icon->name();
    for (auto* icon : page->findChildren<Lucide*>()) EXPECT_FALSE(icon->image().isNull()) << icon->name();
  }
}

}  // namespace
}  // namespace zyl::player
