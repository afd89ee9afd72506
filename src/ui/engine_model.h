// The windows' side of the engine's events: each event the worker publishes
// becomes one signal here, on the UI thread. The main window owns the model;
// it, its parts and its dialogs connect to the signals they show.
#pragma once

#include <QObject>

#include "context/engine_events.h"

namespace kvx::ui {

class EngineModel : public QObject {
  Q_OBJECT

 public:
  explicit EngineModel(QObject* parent = nullptr) : QObject(parent) {}

  // UI thread: emits the signal of `event`.
  void Publish(const context::EngineEvent& event);

 signals:
  void stateChanged();
  void applyProgress(int percent);
  void downloadSpeed(const context::DownloadSpeed& speed);
  void downloadProgress(const context::DownloadProgress& progress);
  void downloadPaused(const context::DownloadPaused& paused);
  void languageChanged();
  void remoteContentChanged();
  void gameUpdateFound();
  void preDownloadPageChanged(const context::PreDownloadPageChanged& change);
  void showWindowRequested();
  void hideWindowRequested();
};

}  // namespace kvx::ui
