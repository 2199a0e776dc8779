/*
 * Checks that NotchPresentation::update stores progress and size and emits progressChanged or
 * sizeChanged only when that value changes. Repeating the same values emits nothing.
 */
#include "Presentation/NotchPresentation.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace corvalume;

namespace {

TEST(NotchPresentationTest, NotifiesOnlyWhatChanged)
{
    NotchPresentation presentation(0, QSizeF(226, 32));
    QSignalSpy progress(&presentation, &NotchPresentation::progressChanged);
    QSignalSpy size(&presentation, &NotchPresentation::sizeChanged);
    struct Step {
        double progress;
        QSizeF size;
        int progressSignals, sizeSignals;
    };
    // Signal counts are running totals: a row adds one only when its value differs from the row
    // before. The first row matches the constructor's values, so it adds nothing.
    for (const Step s : {Step{0, QSizeF(226, 32), 0, 0}, Step{0.5, QSizeF(226, 32), 1, 0},
                         Step{0.5, QSizeF(227, 32), 1, 1}, Step{0.5, QSizeF(227, 33), 1, 2},
                         Step{1, QSizeF(440, 180), 2, 3}, Step{1, QSizeF(440, 180), 2, 3}}) {
        presentation.update(s.progress, s.size);
        EXPECT_EQ(presentation.progress(), s.progress);
        EXPECT_EQ(presentation.size(), s.size);
        EXPECT_EQ(progress.count(), s.progressSignals) << s.progress;
        EXPECT_EQ(size.count(), s.sizeSignals) << s.size.width();
    }
}

}  // namespace
