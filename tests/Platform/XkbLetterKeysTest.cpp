// Which keys type a letter, for layouts compiled from the system's XKB data, by active group.
#include "Platform/Linux/XkbKeymap.h"

#include <xkbcommon/xkbcommon.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace corvalume;

namespace {

TEST(XkbKeymap, KeysTypingALetterFollowTheActiveGroupAndFallBackToALatinOne)
{
    struct Case {
        const char* layout;
        const char* variant;
        quint32 group;
        char32_t letter;
        std::vector<quint8> keycodes;
    };
    const Case cases[] = {
        {"us", "", 0, U'c', {54}},
        {"us", "", 0, U'C', {54}},             // either case names the same key
        {"us", "dvorak", 0, U'c', {31}},       // where US has I
        {"us", "dvorak", 0, U'v', {60}},       // where US has the full stop
        {"us", "dvorak", 0, U'j', {54}},       // US C's position types j
        {"us,us", ",dvorak", 0, U'c', {54}},   // another group's keys do not count
        {"us,us", ",dvorak", 1, U'c', {31}},
        {"us,us", ",dvorak", 1, U'v', {60}},
        {"fr", "", 0, U'a', {24}},             // AZERTY
        {"fr", "", 0, U'c', {54}},
        {"de", "", 0, U'z', {29}},             // QWERTZ
        {"de", "", 0, U'v', {55}},
        {"ru,us", "", 0, U'c', {54}},          // a Cyrillic group: the Latin group's key
        {"us,ru", "", 1, U'v', {55}},
        {"ru,us", ",dvorak", 0, U'c', {31}},   // ... whichever Latin layout that is
        {"ru", "", 0, U'c', {}},               // no group types it
        {"us", "", 0, U'\u00e9', {}},
    };
    std::unique_ptr<xkb_context, void (*)(xkb_context*)> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS),
                                                                  xkb_context_unref);
    ASSERT_TRUE(context);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + "(" + c.variant + ") group " + std::to_string(c.group) + " letter "
                     + std::to_string(c.letter));
        const xkb_rule_names names{"evdev", "pc105", c.layout, c.variant, nullptr};
        std::unique_ptr<xkb_keymap, void (*)(xkb_keymap*)> keymap(
            xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS), xkb_keymap_unref);
        ASSERT_TRUE(keymap) << "the XKB data has this layout";
        EXPECT_EQ(XkbKeymap::keycodesTyping(keymap.get(), c.group, c.letter), c.keycodes);
    }
    EXPECT_TRUE(XkbKeymap::keycodesTyping(nullptr, 0, U'c').empty());
}

}  // namespace
