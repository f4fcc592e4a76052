#include "service/core/startpolicy.h"

#include <gtest/gtest.h>

using namespace service;

// Every combination of the token's facts, against what is reachable: a copy for the
// system account or in session 0 is reachable by no user's program; one above the
// shell's level refuses the user's normal programs.
TEST(StartPolicy, EveryCombinationOfTokenFacts) {
    using L = TTokenFacts::TShellLevel;
    for (const bool system : {false, true})
        for (const bool sessionZero : {false, true})
            for (const bool elevated : {false, true})
                for (const L shell : {L::None, L::Lower, L::Equal, L::Higher}) {
                    const TTokenFacts facts{system, sessionZero, elevated, shell};
                    const TServiceStart expected =
                        system || sessionZero ? TServiceStart::NoUserToServe
                        : shell == L::Lower   ? TServiceStart::AgainThroughTheShell
                                              : TServiceStart::Serve;
                    EXPECT_EQ(DecideServiceStart(facts), expected)
                        << system << sessionZero << elevated << static_cast<int>(shell);
                }
}
