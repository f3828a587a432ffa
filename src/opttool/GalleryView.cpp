// SPDX-License-Identifier: GPL-3.0-or-later
#include "opttool/GalleryView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace cv::opttool {

namespace {

// Lays out catalogue entries as tiles under folder headings and paints the ones in view, taking
// their pictures from render_ at first need. relayout() turns folders_ into rectangles in content
// coordinates, and painting and mouse handling use the scroll bar's value to move between those
// and the viewport. previews_ and scaled_ run parallel to tiles_, so one index serves them
// together; current_ is such an index too, or -1 for no selection. A click, Enter or Space goes
// through choose(), which selects and then calls onChosen, while setCurrent() and the arrow keys
// just move the selection.
constexpr int kGap = 10;
constexpr int kCaptionH = 20;
constexpr int kHeadingH = 28;
constexpr int kTileW = GalleryView::kPreviewW + 12;
// With the 180 by 100 preview a tile is 192 wide and 132 high: 6 pixels around the picture, then
// the caption strip. paintEvent() places the picture by the same 6.
constexpr int kTileH = GalleryView::kPreviewH + 12 + kCaptionH;

} // namespace

GalleryView::GalleryView(Render render, QWidget* parent) : QAbstractScrollArea(parent), render_(std::move(render)) {
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(kTileH / 4);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

QSize GalleryView::sizeHint() const {
    // Three tiles across and two rows under one heading: 3 * 202 + 10 + 20 = 636 by 2 * 142 + 28 +
    // 10 = 322.
    return {3 * (kTileW + kGap) + kGap + 20, 2 * (kTileH + kGap) + kHeadingH + kGap};
}

void GalleryView::setFolders(std::vector<Folder> folders) {
    folders_ = std::move(folders);
    // The old index belongs to the former tiles, so the selection is dropped before the new
    // layout.
    current_ = -1;
    relayout();
}

void GalleryView::relayout() {
    tiles_.clear();
    headings_.clear();
    // At least one tile with its gaps, even while the widget is narrower. At a width of 636, (636
    // - 10) / 202 gives three tiles a row, at x = 10, 212 and 414.
    const int width = std::max(viewport()->width(), kTileW + 2 * kGap);
    const int perRow = std::max(1, (width - kGap) / (kTileW + kGap));
    int y = kGap / 2;
    for (size_t f = 0; f < folders_.size(); ++f) {
        headings_.push_back({static_cast<int>(f), QRect(kGap, y, width - 2 * kGap, kHeadingH)});
        y += kHeadingH;
        const auto& entries = folders_[f].entries;
        for (size_t e = 0; e < entries.size(); ++e) {
            const int col = static_cast<int>(e) % perRow;
            // The first entry stays right under the heading. The last row's height is added after
            // the loop: five entries at three a row move y by 142 twice, and an empty folder takes
            // up just its heading.
            if (e && col == 0) y += kTileH + kGap;
            tiles_.push_back({static_cast<int>(f), static_cast<int>(e),
                              QRect(kGap + col * (kTileW + kGap), y, kTileW, kTileH)});
        }
        if (!entries.empty()) y += kTileH + kGap;
    }
    contentHeight_ = y;
    // resize() keeps the slots already filled. A new width moves the tiles but not their order, so
    // drawn previews stay with their entries.
    previews_.resize(tiles_.size());
    scaled_.resize(tiles_.size());
    verticalScrollBar()->setRange(0, std::max(0, contentHeight_ - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    viewport()->update();
}

void GalleryView::invalidate() {
    for (auto& p : previews_)
        p.reset();
    for (auto& s : scaled_)
        s = QImage();
    viewport()->update();
}

int GalleryView::indexOf(const std::string& file) const {
    // When two entries name the same file, the first tile wins.
    for (size_t i = 0; i < tiles_.size(); ++i)
        if (folders_[tiles_[i].folder].entries[tiles_[i].entry].file == file) return static_cast<int>(i);
    return -1;
}

void GalleryView::setCurrent(const std::string& file) {
    current_ = indexOf(file);
    viewport()->update();
}

std::string GalleryView::current() const {
    if (current_ < 0) return {};
    const Tile& t = tiles_[current_];
    return folders_[t.folder].entries[t.entry].file;
}

bool GalleryView::choose(const std::string& file) {
    const int i = indexOf(file);
    if (i < 0) return false;
    current_ = i;
    viewport()->update();
    // Called last, so a handler that asks current() already gets the new entry.
    if (onChosen) onChosen(file);
    return true;
}

const Preview& GalleryView::previewAt(int tile) {
    auto& slot = previews_[static_cast<size_t>(tile)];
    // A Missing or Refused result fills the slot too, so a bad picture is not tried again at the
    // next repaint, but only after invalidate() has emptied the slot.
    if (!slot) {
        const Tile& t = tiles_[static_cast<size_t>(tile)];
        slot = render_(folders_[t.folder].entries[t.entry].file);
        scaled_[static_cast<size_t>(tile)] = PreviewRenderer::fitted(slot->image, {kPreviewW, kPreviewH});
        ++drawn_;
    }
    return *slot;
}

const Preview* GalleryView::preview(const std::string& file) {
    const int i = indexOf(file);
    return i < 0 ? nullptr : &previewAt(i);
}

void GalleryView::ensureVisible(const std::string& file) {
    const int i = indexOf(file);
    if (i < 0) return;
    const QRect r = tiles_[static_cast<size_t>(i)].rect;
    QScrollBar* bar = verticalScrollBar();
    // The heading's height above the tile is kept in view as well, so a folder's first row shows
    // its title. Going down, a tile whose bottom is 448 in a viewport 322 high at scroll 0 gives
    // 448 - 322 + 10 = 136.
    if (r.top() - kHeadingH < bar->value())
        bar->setValue(r.top() - kHeadingH);
    else if (r.bottom() > bar->value() + viewport()->height())
        bar->setValue(r.bottom() - viewport()->height() + kGap);
}

void GalleryView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const int top = verticalScrollBar()->value();
    const QRect view(0, top, viewport()->width(), viewport()->height());
    p.translate(0, -top);
    QFont bold = font();
    bold.setBold(true);
    for (const auto& [f, rect] : headings_) {
        if (!rect.intersects(view)) continue;
        p.setFont(bold);
        p.setPen(palette().color(QPalette::Text));
        p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, folders_[static_cast<size_t>(f)].title);
    }
    p.setFont(font());
    for (size_t i = 0; i < tiles_.size(); ++i) {
        const Tile& t = tiles_[i];
        if (!t.rect.intersects(view)) continue;
        const bool selected = static_cast<int>(i) == current_;
        p.fillRect(t.rect, selected ? palette().color(QPalette::Highlight) : palette().color(QPalette::AlternateBase));
        // A grey field behind the preview shows the skin's transparent parts.
        const QRect box(t.rect.left() + 6, t.rect.top() + 6, kPreviewW, kPreviewH);
        p.fillRect(box, QColor(96, 96, 96));
        const Preview& pv = previewAt(static_cast<int>(i));
        const Entry& e = folders_[t.folder].entries[t.entry];
        if (pv.status == PreviewStatus::Drawn) {
            const QImage& img = scaled_[i];
            // Centres a picture smaller than the box: one of 180 by 45 starts (100 - 45) / 2 = 27
            // below the top.
            p.drawImage(box.left() + (kPreviewW - img.width()) / 2, box.top() + (kPreviewH - img.height()) / 2, img);
        } else {
            p.setPen(QColor(255, 220, 120));
            p.drawText(box.adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap,
                       pv.status == PreviewStatus::Missing ? tr("Нет файла картинки")
                                                           : tr("Картинка не открывается"));
        }
        p.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QRect caption(t.rect.left() + 4, box.bottom() + 3, kTileW - 8, kCaptionH);
        p.drawText(caption, Qt::AlignCenter, p.fontMetrics().elidedText(e.caption, Qt::ElideRight, caption.width()));
    }
}

void GalleryView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    relayout();
}

void GalleryView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint at = e->position().toPoint() + QPoint(0, verticalScrollBar()->value());
    for (size_t i = 0; i < tiles_.size(); ++i) {
        if (tiles_[i].rect.contains(at)) {
            const Tile& t = tiles_[i];
            choose(folders_[t.folder].entries[t.entry].file);
            return;
        }
    }
}

void GalleryView::keyPressEvent(QKeyEvent* e) {
    if (tiles_.empty()) return QAbstractScrollArea::keyPressEvent(e);
    // With nothing selected (-1), Left gives max(0, -2) = 0 and Right gives -1 + 1 = 0, so both
    // start at the first tile; at either end the selection stays put.
    int next = current_;
    switch (e->key()) {
    case Qt::Key_Left: next = std::max(0, current_ - 1); break;
    case Qt::Key_Right: next = std::min(static_cast<int>(tiles_.size()) - 1, current_ + 1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (current_ >= 0) choose(current());
        return;
    default: return QAbstractScrollArea::keyPressEvent(e);
    }
    current_ = next;
    ensureVisible(current());
    viewport()->update();
}

} // namespace cv::opttool
