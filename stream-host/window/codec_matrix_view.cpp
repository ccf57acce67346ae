#include "stream-host/window/codec_matrix_view.hpp"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <utility>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/window/symbols.hpp"
#include "stream-host/window/zyl_style.hpp"

namespace zyl::host {
namespace {

using Op = RuntimeCodecOperation;

constexpr std::array<Op, 2> kOperations{Op::encode, Op::decode};

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QColor rgb(std::uint32_t value) { return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF); }

QFont sized(const QWidget& widget, qreal points, QFont::Weight weight = QFont::Normal) {
  QFont font = widget.font();
  font.setPixelSize(ZYLStyle::layoutPixels(points));
  font.setWeight(weight);
  return font;
}

constexpr const char* kSecondary = "zylSecondaryText";

void tintSecondary(QLabel* text, const QWidget& appearance) {
  QPalette palette = text->palette();
  palette.setColor(QPalette::WindowText, ZYLStyle::secondary(appearance));
  text->setPalette(palette);
}

QLabel* label(QWidget* parent, const QString& text, qreal points, bool secondary, QFont::Weight weight = QFont::Normal) {
  auto* result = new QLabel(text, parent);
  result->setFont(sized(*result, points, weight));
  if (secondary) {
    result->setProperty(kSecondary, true);
    tintSecondary(result, *parent);
  }
  return result;
}

QString operationText(Op operation) { return operation == Op::encode ? "Encode" : "Decode"; }

// A status text on a rounded, coloured background; never wrapped or cut.
class StatusCell final : public QLabel {
 public:
  StatusCell(const CodecStatusCell& cell, QWidget* parent) : QLabel(qt(cell.text), parent) {
    background_ = rgb(cell.backgroundColor);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, rgb(cell.textColor));
    setPalette(palette);
    setContentsMargins(6, 3, 6, 3);
    setToolTip(qt(cell.tooltip));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(path, background_);
    painter.end();
    QLabel::paintEvent(event);
  }

 private:
  QColor background_;
};

template <std::size_t N>
QComboBox* popup(QWidget* parent, const std::array<CodecMatrixChoice, N>& choices, int minimumWidth) {
  auto* box = new QComboBox(parent);
  for (const auto& choice : choices) box->addItem(qt(choice.text), choice.value);
  box->setMinimumWidth(minimumWidth);
  return box;
}

void select(QComboBox* box, int value) {
  const int index = box->findData(value);
  if (index >= 0 && box->currentIndex() != index) {
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(index);
  }
}

}  // namespace

RuntimeCodecMatrixView::RuntimeCodecMatrixView(RuntimeCodecMatrixViewModel::SessionSummary sessionSummary,
                                               RuntimeCodecMatrixViewModel::Streaming streaming,
                                               CodecMatrixSource source, QWidget* parent)
    : QWidget(parent),
      model_(RuntimeCodecMatrixViewModel::create(std::move(sessionSummary), std::move(streaming), std::move(source))) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->setAlignment(Qt::AlignTop | Qt::AlignLeft);

  title_ = label(this, {}, 16, false, QFont::Medium);
  subtitle_ = label(this, {}, 12, true);
  column->addWidget(title_);
  column->addWidget(subtitle_);

  buildControls();
  column->addWidget(controls_);

  recheck_ = new QPushButton(this);
  recheck_->setObjectName("recheck");
  recheck_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(recheck_, &QPushButton::clicked, this, [this] { model_->refresh(true); });
  column->addWidget(recheck_, 0, Qt::AlignLeft);

  checking_ = label(this, {}, 12, true);
  checking_->setObjectName("checking");
  column->addWidget(checking_);

  sections_ = new QWidget(this);
  sectionsLayout_ = new QVBoxLayout(sections_);
  sectionsLayout_->setContentsMargins(0, 0, 0, 0);
  sectionsLayout_->setSpacing(16);
  column->addWidget(sections_);

  noMatrix_ = label(this, qt(kCodecMatrixNoMatrixText), 12, true);
  noMatrix_->setObjectName("noMatrix");
  noMatrix_->setWordWrap(true);
  column->addWidget(noMatrix_);

  auto* legend = new QWidget(this);
  auto* legendLines = new QVBoxLayout(legend);
  legendLines->setContentsMargins(0, 0, 0, 0);
  legendLines->setSpacing(8);
  for (const auto line : kCodecMatrixLegend) {
    auto* text = label(legend, qt(line), 12, true);
    text->setWordWrap(true);
    legendLines->addWidget(text);
  }
  column->addWidget(legend);

  detailsToggle_ = new QToolButton(this);
  detailsToggle_->setObjectName("detailsToggle");
  detailsToggle_->setCheckable(true);
  detailsToggle_->setChecked(false);
  detailsToggle_->setArrowType(Qt::RightArrow);
  detailsToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  detailsToggle_->setAutoRaise(true);
  details_ = label(this, {}, 12, false);
  details_->setObjectName("details");
  details_->setWordWrap(true);
  details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  details_->setVisible(false);
  connect(detailsToggle_, &QToolButton::toggled, this, [this](bool open) {
    detailsToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    if (open) details_->setText(QString::fromStdString(model_->sessionSummary()));
    details_->setVisible(open);
  });
  column->addWidget(detailsToggle_, 0, Qt::AlignLeft);
  column->addWidget(details_);

  title_->setWordWrap(true);
  subtitle_->setWordWrap(true);
  model_->setOnChange([this] { render(); });
  // The language changes on the GUI thread; the catalog texts follow it.
  languageObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(kHostLanguageDidChange), [this](const std::string&, const platform::UserInfo&) { render(); });
  applyAppearance();
  render();
}

RuntimeCodecMatrixView::~RuntimeCodecMatrixView() {
  languageObserver_.reset();
  model_->setOnChange({});
}

void RuntimeCodecMatrixView::buildControls() {
  controls_ = new QWidget(this);
  controls_->setObjectName("controls");
  controlsLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, controls_);
  controlsLayout_->setContentsMargins(0, 0, 0, 0);
  controlsLayout_->setSpacing(12);

  const auto captioned = [this](const char* caption, QComboBox* box) {
    auto* control = new QWidget(controls_);
    auto* parts = new QVBoxLayout(control);
    parts->setContentsMargins(0, 0, 0, 0);
    parts->setSpacing(5);
    parts->addWidget(label(control, caption, 12, true));
    box->setParent(control);
    box->setAccessibleName(caption);
    parts->addWidget(box);
    controlsLayout_->addWidget(control, 0, Qt::AlignTop | Qt::AlignLeft);
  };
  widthChoice_ = popup(controls_, kCodecMatrixWidthChoices, 150);
  fpsChoice_ = popup(controls_, kCodecMatrixFpsChoices, 100);
  depthChoice_ = popup(controls_, kCodecMatrixDepthChoices, 100);
  widthChoice_->setObjectName("width");
  fpsChoice_->setObjectName("fps");
  depthChoice_->setObjectName("depth");
  captioned("Resolusi", widthChoice_);
  captioned("Frame rate", fpsChoice_);
  captioned("Bit depth", depthChoice_);
  latencyToggle_ = new QCheckBox("Low latency", controls_);
  latencyToggle_->setObjectName("latency");
  controlsLayout_->addWidget(latencyToggle_, 0, Qt::AlignTop | Qt::AlignLeft);
  controlsLayout_->addStretch(1);

  connect(widthChoice_, &QComboBox::activated, this,
          [this](int index) { model_->setWidth(widthChoice_->itemData(index).toInt()); });
  connect(fpsChoice_, &QComboBox::activated, this,
          [this](int index) { model_->setFps(fpsChoice_->itemData(index).toInt()); });
  connect(depthChoice_, &QComboBox::activated, this,
          [this](int index) { model_->setDepth(depthChoice_->itemData(index).toInt()); });
  connect(latencyToggle_, &QCheckBox::toggled, this, [this](bool on) { model_->setLatency(on); });
}

bool RuntimeCodecMatrixView::controlsInRow() const {
  return controlsLayout_->direction() == QBoxLayout::LeftToRight;
}

QSize RuntimeCodecMatrixView::minimumSizeHint() const { return {0, QWidget::minimumSizeHint().height()}; }

void RuntimeCodecMatrixView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  model_->refresh(false);
}

void RuntimeCodecMatrixView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitLayout();
}

void RuntimeCodecMatrixView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The status colours, the secondary texts and the icon follow the appearance.
  if (event->type() == QEvent::PaletteChange && sectionsLayout_) applyAppearance();
}

void RuntimeCodecMatrixView::applyAppearance() {
  for (auto* text : findChildren<QLabel*>()) {
    if (text->property(kSecondary).toBool()) tintSecondary(text, *this);
  }
  recheck_->setIcon(QIcon(QPixmap::fromImage(tinted(ZYLSymbolImage("arrow.clockwise", 14, devicePixelRatioF()),
                                                    palette().color(QPalette::ButtonText)))));
  rebuildSections();
}

int RuntimeCodecMatrixView::availableWidth() const { return contentsRect().width(); }

void RuntimeCodecMatrixView::fitLayout() {
  int rowWidth = 0;
  int count = 0;
  for (int i = 0; i < controlsLayout_->count(); ++i) {
    if (auto* widget = controlsLayout_->itemAt(i)->widget()) {
      rowWidth += widget->sizeHint().width();
      ++count;
    }
  }
  rowWidth += controlsLayout_->spacing() * std::max(0, count - 1);
  const auto direction = rowWidth <= availableWidth() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  if (controlsLayout_->direction() != direction) controlsLayout_->setDirection(direction);
  if ((fullTableWidth_ > availableWidth()) != compact_) rebuildSections();
}

void RuntimeCodecMatrixView::render() {
  const auto texts = CodecMatrixTexts::current();
  title_->setText(QString::fromStdString(texts.title));
  subtitle_->setText(QString::fromStdString(texts.subtitle));
  recheck_->setText(QString::fromStdString(texts.recheck));
  checking_->setText(QString::fromStdString(texts.checking));
  detailsToggle_->setText(QString::fromStdString(texts.details));

  const bool pending = model_->pending();
  select(widthChoice_, model_->width());
  select(fpsChoice_, model_->fps());
  select(depthChoice_, model_->depth());
  {
    const QSignalBlocker quiet(latencyToggle_);
    latencyToggle_->setChecked(model_->latency());
  }
  controls_->setEnabled(!pending);
  recheck_->setEnabled(!pending);
  checking_->setVisible(pending);
  noMatrix_->setVisible(model_->showsNoMatrixText());
  rebuildSections();
}

void RuntimeCodecMatrixView::rebuildSections() {
  while (auto* item = sectionsLayout_->takeAt(0)) {
    // Nothing in a section sends signals, so it can go at once.
    delete item->widget();
    delete item;
  }
  const auto sections = model_->sections();
  sections_->setVisible(!sections.empty());

  // The full grid's natural width decides between the two forms.
  fullTableWidth_ = 0;
  for (const auto& section : sections) {
    std::unique_ptr<QWidget> probe(table(section.capabilities, false));
    fullTableWidth_ = std::max(fullTableWidth_, probe->sizeHint().width());
  }
  compact_ = fullTableWidth_ > availableWidth();

  for (const auto& section : sections) {
    auto* block = new QWidget(sections_);
    block->setObjectName(QString::fromStdString("gpu:" + section.gpuID));
    auto* lines = new QVBoxLayout(block);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(8);
    lines->addWidget(label(block, QString::fromStdString(section.heading), 13, false, QFont::Medium));
    auto* grid = table(section.capabilities, compact_);
    grid->setParent(block);
    if (compact_) {
      lines->addWidget(grid);
    } else {
      lines->addWidget(grid, 0, Qt::AlignLeft);
    }
    sectionsLayout_->addWidget(block);
  }
}

QWidget* RuntimeCodecMatrixView::table(const std::vector<RuntimeCodecCapability>& capabilities, bool compact) {
  auto* grid = new QWidget;
  grid->setObjectName(compact ? "compactTable" : "fullTable");
  grid->setFont(sized(*this, 12));
  auto* layout = new QGridLayout(grid);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setHorizontalSpacing(12);
  layout->setVerticalSpacing(10);
  const auto add = [&](QWidget* widget, int row, int column) {
    widget->setParent(grid);
    layout->addWidget(widget, row, column, Qt::AlignLeft | Qt::AlignVCenter);
  };
  int row = 0;
  if (!compact) {
    const QString operationHeader = QString::fromStdString(CodecMatrixTexts::current().operation);
    const QStringList header{"Backend", operationHeader, qt(displayName(RuntimeVideoCodec::h264)),
                             qt(displayName(RuntimeVideoCodec::hevc)), qt(displayName(RuntimeVideoCodec::av1))};
    for (int column = 0; column < header.size(); ++column) add(label(grid, header[column], 12, true), row, column);
    ++row;
    for (const auto operation : kOperations) {
      add(label(grid, qt(kCodecMatrixBackend), 12, false), row, 0);
      add(label(grid, operationText(operation), 12, false), row, 1);
      int column = 2;
      for (const auto codec : allRuntimeVideoCodecs) {
        add(status(RuntimeCodecMatrixViewModel::capability(capabilities, operation, codec), operation, codec), row,
            column++);
      }
      ++row;
    }
    return grid;
  }
  for (const auto operation : kOperations) {
    add(label(grid, qt(kCodecMatrixBackend), 12, false, QFont::Medium), row, 0);
    add(label(grid, operationText(operation), 12, false), row, 1);
    ++row;
    for (const auto codec : allRuntimeVideoCodecs) {
      add(label(grid, qt(displayName(codec)), 12, false), row, 0);
      add(status(RuntimeCodecMatrixViewModel::capability(capabilities, operation, codec), operation, codec), row, 1);
      ++row;
    }
  }
  layout->setColumnStretch(2, 1);
  return grid;
}

QWidget* RuntimeCodecMatrixView::status(const RuntimeCodecCapability* capability, RuntimeCodecOperation operation,
                                        RuntimeVideoCodec codec) {
  const auto appearance = ZYLStyle::isDark(*this) ? CodecMatrixAppearance::dark : CodecMatrixAppearance::light;
  auto* cell = new StatusCell(RuntimeCodecMatrixViewModel::status(capability, appearance), nullptr);
  cell->setObjectName(qt("status:" + std::string(rawValue(operation)) + ":" + std::string(name(codec))));
  return cell;
}

}  // namespace zyl::host
