/*
 * Tests Questionnaire, which answers from two configurations together: the questionnaire's own and
 * the user's. Each case builds both from plain text and checks which one decides a title, a kind,
 * the not-applicable flag, visibility and the program flags.
 */
#include "config/questionnaire.h"

#include <gtest/gtest.h>

namespace surva {
namespace {

// Builds a configuration from plain text with an empty password.
TOSLini ini(std::u16string_view text) { return TOSLini::CreateFromTEXT(text, ""); }

TEST(Questionnaire, EntriesKindsAndTitles) {
  TOSLini survaIni = ini(
      u"[FRAGEN]\r\nT00\r\nT01\r\nF010101\r\nF010102\r\nF010103\r\n"
      u"[T01]\r\nTITEL=Teil 1 Aufnahme\r\n[T00]\r\nTITEL=Fragebogen\r\n"
      u"[F010101]\r\nTITEL=1.1.1 Freundlichkeit\r\nUSERTITEL=1\r\n"
      u"[F010102]\r\nTITEL=1.1.2 Anmerkungen\r\nTYP=MEMO\r\n"
      u"[F010103]\r\nTYP=memo\r\n");
  TOSLini userIni = ini(u"[F010101]\r\nTITEL=Eigener Titel\r\n[F010102]\r\nTITEL=Nur hier\r\n");
  Questionnaire q(survaIni, userIni);
  // Entries come in the order of the FRAGEN lines, not the order of the sections.
  EXPECT_EQ(q.entries(), (std::vector<std::string>{"T00", "T01", "F010101", "F010102", "F010103"}));
  EXPECT_TRUE(Questionnaire::isQuestion("F010101"));
  EXPECT_FALSE(Questionnaire::isQuestion("T01"));
  EXPECT_TRUE(q.isMemo("F010102"));
  EXPECT_FALSE(q.isMemo("F010103")) << "the kind compares exactly";
  EXPECT_TRUE(q.isPartHeading("T01"));
  EXPECT_FALSE(q.isPartHeading("T00"));

  // F010101 sets USERTITEL=1, so the user's TITEL takes over both the shown and the evaluation
  // title.
  EXPECT_EQ(q.shownTitle("F010101"), "Eigener Titel");
  EXPECT_EQ(q.shownTitle("T01"), "Teil 1 Aufnahme");
  EXPECT_EQ(q.evaluationTitle("F010101"), "Eigener Titel");
  EXPECT_EQ(q.evaluationTitle("F010102"), "1.1.2 Anmerkungen") << "user titles count only with USERTITEL";
  EXPECT_EQ(q.evaluationTitle("F010103"), "F010103") << "no title: the identifier";
}

TEST(Questionnaire, NotApplicableAndVisibility) {
  TOSLini survaIni = ini(
      u"[A]\r\nzutreffend=1\r\n[B]\r\nUserZutreffend=1\r\nzutreffend=1\r\n[C]\r\nuserzutreffend=1\r\n"
      u"[D]\r\nZutreffend=0\r\n");
  TOSLini userIni = ini(
      u"[B]\r\nZutreffend=0\r\nSICHTBAR=0\r\n[C]\r\nZutreffend=1\r\nSICHTBAR=abc\r\n[D]\r\nZutreffend=1\r\n"
      u"SICHTBAR=2\r\n");
  Questionnaire q(survaIni, userIni);
  struct Case {
    const char* id;
    bool notApplicable, visible, ticksVisible;
  };
  const Case cases[] = {
      {"A", true, true, true},    // the questionnaire allows it
      {"B", false, false, false}, // the user decides, and says no
      {"C", true, true, true},    // a visibility that is not a number takes the default
      {"D", false, true, false},  // the user's choice counts only where the questionnaire lets them
      {"E", false, true, true},   // nothing said
  };
  for (const Case& c : cases) {
    EXPECT_EQ(q.notApplicableAllowed(c.id), c.notApplicable) << c.id;
    EXPECT_EQ(q.visible(c.id), c.visible) << c.id;
    EXPECT_EQ(q.userTicksVisible(c.id), c.ticksVisible) << c.id;
  }
}

TEST(Questionnaire, ProgramFlags) {
  TOSLini empty;
  // A default-constructed TOSLini serves as both configurations, so every flag falls back to its
  // default.
  EXPECT_TRUE(Questionnaire(empty, empty).centralInstallationAllowed()) << "ZV missing counts as 1";
  EXPECT_EQ(Questionnaire(empty, empty).userVersion(), 0);
  TOSLini portable = ini(u"[PROGRAMM]\r\nZV=0\r\n");
  TOSLini user = ini(u"[PROGRAMM]\r\nVERSION=20\r\n");
  // ZV is read from the questionnaire configuration and VERSION from the user configuration.
  EXPECT_FALSE(Questionnaire(portable, user).centralInstallationAllowed());
  EXPECT_EQ(Questionnaire(portable, user).userVersion(), 20);
}

}  // namespace
}  // namespace surva
