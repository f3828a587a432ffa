// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "opttool/PreviewRenderer.h"

#include <QCoreApplication>
#include <QAbstractScrollArea>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cv::opttool {

// The skins gallery: every catalogue entry as a tile with its live preview,
// grouped under a heading per catalogue folder. Only the tiles in view are
// drawn, and each preview is drawn when its tile first comes into view after
// the last invalidate(), so a catalogue of thousands of entries opens as fast
// as one of ten. A click (or Enter on the current tile) chooses an entry.
class GalleryView : public QAbstractScrollArea {
    Q_DECLARE_TR_FUNCTIONS(GalleryView)

public:
    struct Entry {
        std::string file;    // "Folder\picture.png", as the catalogue has it
        QString caption;     // the text after "|" in the catalogue, or the file name
    };
    struct Folder {
        QString title;
        std::vector<Entry> entries;
    };
    using Render = std::function<Preview(const std::string& file)>;

    static constexpr int kPreviewW = 180;
    static constexpr int kPreviewH = 100;

    explicit GalleryView(Render render, QWidget* parent = nullptr);

    void setFolders(std::vector<Folder> folders);
    // Marks every preview out of date (the text style changed); the tiles in
    // view are drawn again.
    void invalidate();
    // Selects the entry with this file (or none), without choosing it.
    void setCurrent(const std::string& file);
    std::string current() const;
    // Chooses an entry as a click would; false when no entry has that file.
    bool choose(const std::string& file);
    // The preview of an entry as its tile shows it (drawn when needed).
    const Preview* preview(const std::string& file);
    void ensureVisible(const std::string& file);
    // How many previews have been drawn since the view was made.
    int previewsDrawn() const { return drawn_; }

    std::function<void(const std::string& file)> onChosen;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    QSize sizeHint() const override;

private:
    struct Tile {
        int folder;
        int entry;
        QRect rect; // content coordinates
    };
    void relayout();
    int indexOf(const std::string& file) const;
    const Preview& previewAt(int tile);

    Render render_;
    std::vector<Folder> folders_;
    std::vector<Tile> tiles_;
    std::vector<std::pair<int, QRect>> headings_; // folder, rect
    std::vector<std::optional<Preview>> previews_;
    std::vector<QImage> scaled_;
    int contentHeight_ = 0;
    int current_ = -1;
    int drawn_ = 0;
};

} // namespace cv::opttool
