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

class QWidget;

namespace kvx::ui::kit {

// The file of `file` for the screen: its "@2x" variant on a high-density
// screen when the package has one.
QString ImageFileForScreen(const QString& file);

// Decodes `files` (absolute paths, as `ImageFileForScreen` chose them) on a
// helper thread. Replaces an earlier prefetch that nobody took from.
void PrefetchImages(const QStringList& files);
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
