#pragma once
// The box of tiles rows are built from: one tile per name token, grouped by kind, and a row of text
// tiles (separators and a free text). A click adds the part to the highlighted row, a drag carries
// it into a row, and a chip dragged back onto the box is removed from its row.
#include "appmodel/layout/OriginalsLayoutEditorModel.h"

#include <QFrame>

#include <string>
#include <utility>
#include <vector>

namespace shrinkwell {

class PaletteTile;

class TokenPalette : public QFrame {
    Q_OBJECT

public:
    // The text tiles: what each shows and the text its part holds.
    static const std::vector<std::pair<QString, QString>>& textTiles();
    static QString tokenHelp(NameToken token);
    static QString textHelp(const QString& title);

    explicit TokenPalette(OriginalsLayoutEditorModel& model, QWidget* parent = nullptr);

    PaletteTile* tokenTile(NameToken token) const { return tokenTiles_[static_cast<size_t>(token)]; }
    PaletteTile* textTile(int index) const { return textTiles_[static_cast<size_t>(index)]; }
    // While a drag hovers over the box.
    bool isTargeted() const { return targeted_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setTargeted(bool targeted);

    OriginalsLayoutEditorModel& model_;
    std::vector<PaletteTile*> tokenTiles_;
    std::vector<PaletteTile*> textTiles_;
    bool targeted_ = false;
};

} // namespace shrinkwell
