// Skin images drawn under a control ("bkimage"), decoded ahead of time.
//
// A window's large images (its background above all) cost more to decode
// than the rest of its start-up. `PrefetchImages` decodes them on a helper
// thread while the UI thread loads the layout; a control keeps only the file
// name of its image and takes the decoded picture when it first paints.
// Images nobody prefetched are decoded at that moment on the UI thread.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace kvx::ui::kit {

// The device pixel ratio of the application's screens (1 without one).
qreal ScreenPixelRatio();
// The file of `file` for the screen: its "@2x" variant on a high-density
// screen when the package has one.
QString ImageFileForScreen(const QString& file);
// The same for a given pixel ratio; safe on any thread.
QString ImageFileForScreen(const QString& file, qreal pixelRatio);

// Decodes `files` (absolute paths, as `ImageFileForScreen` chose them) on a
// helper thread. Replaces an earlier prefetch that nobody took from.
void PrefetchImages(const QStringList& files);
// The same for the files `list_files` returns, which it runs on the helper
// thread first (reading a layout for its images takes time too). A take
// waits for the list.
void PrefetchImages(std::function<QStringList()> listFiles);
// The picture of `file`: from the prefetch (waiting for it when it is
// still being decoded) or decoded now. Null when the file is unreadable.
QImage TakeImage(const QString& file);
// Drops every prefetched picture (the package closed).
void ForgetPrefetchedImages();

// Draws `file` (an absolute path) stretched over `widget`, under what the
// widget paints itself. Replaces the widget's earlier image.
void SetBackgroundImage(QWidget* widget, const QString& file);
// The file last set on `widget`, or empty.
QString BackgroundImageFile(const QWidget* widget);

}  // namespace kvx::ui::kit
