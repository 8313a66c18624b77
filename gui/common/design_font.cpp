/*
 * Builds the design's fonts, first telling Qt which faces may replace two families that a machine
 * may lack.
 */
#include "gui/common/design_font.h"

#include <QStringList>

namespace l2h::ui {

namespace {

void installStandIns() {
    // The substitution list belongs to the whole program, so a static initialiser fills it once; a
    // plain call would repeat the insertions for each font made.
    static const bool installed = [] {
        // Narrow faces first: the common wider ones cut the longer captions at both ends.
        const QStringList standIns{QStringLiteral("DejaVu Sans Condensed"),
                                   QStringLiteral("Liberation Sans Narrow"),
                                   QStringLiteral("Nimbus Sans Narrow"),
                                   QStringLiteral("DejaVu Sans"),
                                   QStringLiteral("Noto Sans"),
                                   QStringLiteral("Liberation Sans")};
        QFont::insertSubstitutions(QStringLiteral("Tahoma"), standIns);
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), standIns);
        return true;
    }();
    (void)installed;
}

} // namespace

QFont designFont(const QString& family, qreal points, bool bold) {
    installStandIns();
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace l2h::ui
