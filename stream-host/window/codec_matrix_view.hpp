#pragma once
// The panel that shows, per GPU, which codecs this computer encodes and
// decodes in hardware for a profile the user picks, and re-runs the device
// inspection for it. A widget over RuntimeCodecMatrixViewModel: it reads
// the model's state after every change and rebuilds what shows; the model
// reads the stored inspection off the GUI thread.
//
// Threads: GUI thread only.
#include <QWidget>

#include <memory>

#include "platform/notification_center.hpp"
#include "stream-host/codecs/codec_matrix_view_model.hpp"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zyl::host {

class RuntimeCodecMatrixView : public QWidget {
 public:
  // The providers are called on the GUI thread: the session details text,
  // and whether a stream runs now (a forced recheck does nothing then).
  RuntimeCodecMatrixView(RuntimeCodecMatrixViewModel::SessionSummary sessionSummary,
                         RuntimeCodecMatrixViewModel::Streaming streaming,
                         CodecMatrixSource source = CodecMatrixSource::runtime(), QWidget* parent = nullptr);
  ~RuntimeCodecMatrixView() override;

  const RuntimeCodecMatrixViewModel& model() const { return *model_; }
  // True when the GPU grids use the compact form (the full one does not fit).
  bool compact() const { return compact_; }
  // True when the controls stand in one row.
  bool controlsInRow() const;
  // Any width: the controls and the grids take another form instead of
  // widening what holds the panel.
  QSize minimumSizeHint() const override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void buildControls();
  void render();
  void applyAppearance();
  void rebuildSections();
  QWidget* table(const std::vector<RuntimeCodecCapability>& capabilities, bool compact);
  QWidget* status(const RuntimeCodecCapability* capability, RuntimeCodecOperation operation, RuntimeVideoCodec codec);
  void fitLayout();
  int availableWidth() const;

  int fullTableWidth_ = 0;

  std::shared_ptr<RuntimeCodecMatrixViewModel> model_;
  bool compact_ = false;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QWidget* controls_ = nullptr;
  QBoxLayout* controlsLayout_ = nullptr;
  QComboBox* widthChoice_ = nullptr;
  QComboBox* fpsChoice_ = nullptr;
  QComboBox* depthChoice_ = nullptr;
  QCheckBox* latencyToggle_ = nullptr;
  QPushButton* recheck_ = nullptr;
  QLabel* checking_ = nullptr;
  QWidget* sections_ = nullptr;
  QVBoxLayout* sectionsLayout_ = nullptr;
  QLabel* noMatrix_ = nullptr;
  QToolButton* detailsToggle_ = nullptr;
  QLabel* details_ = nullptr;
  platform::NotificationCenter::Token languageObserver_;
};

}  // namespace zyl::host
