#pragma once

#include <QFontMetrics>
#include <QStringList>

namespace ui {

class Hyphenator;

// The lines a column title is shown in at a width: the title's own line breaks kept,
// words wrapped at blanks, and a word wider than the width broken at a syllable boundary
// of the dictionary with a hyphen ("Пояс-нительная"), or after its own slash or hyphen.
// A word is never broken elsewhere: a piece wider than the width (a syllable, or a word
// the dictionary offers no place in) overflows the width.
QStringList titleLines(const QString& title, const QFontMetrics& metrics, int width,
                       const Hyphenator& hyphenator);

// The narrowest width at which every piece of the title fits: its widest syllable with
// its hyphen, or its widest word that offers no place to break.
int titleFloor(const QString& title, const QFontMetrics& metrics, const Hyphenator& hyphenator);

}  // namespace ui
