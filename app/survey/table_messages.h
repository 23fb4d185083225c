// What the user is told when the questionnaire table refuses an operation:
// what happened and what to do (cp1252). The engine's own report goes to the
// log with it.
#pragma once

#include <exception>
#include <string>

#include "ui/system_error_text.h"

namespace surva {

// The split literals after \xF6 and \xFC keep the following "f" from being read as a further hex
// digit of the escape; "\xE4ndern" needs no split because "n" is not one.
inline constexpr char kTableNotOpened[] =
    "Die Fragebogentabelle surva.osb kann nicht ge\xF6" "ffnet werden.\r\n"
    "Pr\xFC" "fen Sie, ob die Datei im Programmordner liegt und Sie sie lesen und \xE4ndern d\xFCrfen "
    "(fragen Sie sonst Ihren Administrator), und starten Sie Surva danach neu.";

// Shown when Edit on an existing questionnaire fails (TableCaptureRecord::begin), because another
// workstation holds its record lock.
inline constexpr char kQuestionnaireInUse[] =
    "Der Fragebogen wird gerade an einem anderen Arbeitsplatz bearbeitet und kann hier nicht ge\xE4ndert werden.\r\n"
    "Versuchen Sie es sp\xE4ter noch einmal, wenn er dort gespeichert oder verworfen ist.";

inline constexpr char kQuestionnaireInUseNotDeleted[] =
    "Der Fragebogen wird gerade an einem anderen Arbeitsplatz bearbeitet und kann hier nicht gel\xF6scht werden.\r\n"
    "Versuchen Sie es sp\xE4ter noch einmal, wenn er dort gespeichert oder verworfen ist.";

// Thrown by lockIdentifiers when the identifier lock is still held by another workstation after
// the five-second wait.
inline constexpr char kIdentifiersBusy[] =
    "Der Fragebogen kann im Moment nicht gespeichert werden, weil an einem anderen Arbeitsplatz gerade ein neuer "
    "Fragebogen gespeichert wird.\r\nVersuchen Sie es in einem Augenblick noch einmal.";

// Shown when checking whether the record being edited still exists fails; the edit is then
// cancelled.
inline constexpr char kQuestionnaireNotRead[] =
    "Der Fragebogen kann nicht gelesen werden.\r\n"
    "Pr\xFC" "fen Sie, ob der Programmordner erreichbar ist, und versuchen Sie es noch einmal.";

inline constexpr char kIndexNeedsRebuild[] =
    "Der Index der Fragebogentabelle surva.osb muss neu aufgebaut werden, bevor mit ihr gearbeitet werden kann; "
    "das ist im Moment nicht m\xF6glich.\r\n"
    "Beenden Sie Surva an allen anderen Arbeitspl\xE4tzen, pr\xFC" "fen Sie, ob im Programmordner genug "
    "Speicherplatz frei ist, und starten Sie Surva hier neu.";

inline constexpr char kReorganisationFailed[] =
    "Die Reorganisation der Daten ist fehlgeschlagen.\r\n"
    "Pr\xFC" "fen Sie, ob im Programmordner genug Speicherplatz frei ist und Sie dort schreiben d\xFCrfen, und "
    "starten Sie die Reorganisation noch einmal.";

// The text of every TableLocked: the step was not carried out and may be retried.
inline constexpr char kTableLockedElsewhere[] =
    "Die Fragebogentabelle surva.osb ist gerade von einem anderen Programm oder an einem anderen Arbeitsplatz "
    "gesperrt, zum Beispiel f\xFCr eine Reorganisation oder eine Datensicherung. Der Schritt wurde deshalb nicht "
    "ausgef\xFChrt.\r\nWarten Sie einen Augenblick und versuchen Sie es dann noch einmal.";

inline constexpr char kTableNotReopened[] =
    "Die Fragebogentabelle surva.osb kann im Moment nicht wieder ge\xF6" "ffnet werden, vermutlich weil ein anderes "
    "Programm oder ein anderer Arbeitsplatz sie gerade sperrt.\r\nWarten Sie einen Augenblick und w\xE4hlen Sie den "
    "Befehl dann noch einmal: Surva \xF6" "ffnet die Tabelle dabei wieder. Hilft das nicht, beenden Sie Surva und "
    "starten Sie es neu.";

// Reported for any failed store except a full disk, including a lock that cannot be taken because
// the table's file is gone.
inline constexpr char kQuestionnaireNotStored[] =
    "Der Fragebogen konnte nicht gespeichert werden.\r\n"
    "Pr\xFC" "fen Sie, ob der Programmordner erreichbar ist und Sie dort schreiben d\xFCrfen, und versuchen Sie es "
    "noch einmal.";

inline constexpr char kQuestionnaireNotStoredDiskFull[] =
    "Der Fragebogen konnte nicht gespeichert werden: Der Datentr\xE4ger des Programmordners ist voll.\r\n"
    "Geben Sie dort Speicherplatz frei (fragen Sie sonst Ihren Administrator) und versuchen Sie es dann noch "
    "einmal.";

// Why a questionnaire was not stored, by the failure: a full disk is told
// as such, for checking access would not help there.
inline std::string questionnaireNotStored(const std::exception& failure) {
  // Only a disk-full system error picks the second text; any other failure, or one without a
  // system error, gets the general one.
  return isDiskFull(systemErrorOf(failure)) ? kQuestionnaireNotStoredDiskFull : kQuestionnaireNotStored;
}

}  // namespace surva
