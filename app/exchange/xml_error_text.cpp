/*
 * Maps each expat parser error code to a fixed German message for the user; the non-ASCII letters
 * are written as single-byte hex escapes, so the returned bytes are not UTF-8.
 */
#include "exchange/xml_error_text.h"

namespace surva {

std::string xmlErrorText(XML_Error error) {
  switch (error) {
    case XML_ERROR_NO_MEMORY: return "nicht genug Speicher";
    case XML_ERROR_SYNTAX: return "Syntaxfehler";
    case XML_ERROR_NO_ELEMENTS: return "kein Element gefunden";
    case XML_ERROR_INVALID_TOKEN: return "ung\xFCltiges Zeichen";
    case XML_ERROR_UNCLOSED_TOKEN: return "nicht abgeschlossenes Zeichen";
    case XML_ERROR_PARTIAL_CHAR: return "unvollst\xE4ndiges Zeichen";
    case XML_ERROR_TAG_MISMATCH: return "End-Tag passt nicht zum Start-Tag";
    case XML_ERROR_DUPLICATE_ATTRIBUTE: return "doppeltes Attribut";
    case XML_ERROR_JUNK_AFTER_DOC_ELEMENT: return "Daten nach dem Dokumentelement";
    case XML_ERROR_UNDEFINED_ENTITY: return "undefinierte Entit\xE4t";
    case XML_ERROR_RECURSIVE_ENTITY_REF: return "rekursiver Entit\xE4tsverweis";
    case XML_ERROR_BAD_CHAR_REF: return "Verweis auf ein ung\xFCltiges Zeichen";
    case XML_ERROR_MISPLACED_XML_PI: return "XML-Deklaration nicht am Anfang des Dokuments";
    case XML_ERROR_UNKNOWN_ENCODING: return "unbekannte Zeichenkodierung";
    case XML_ERROR_INCORRECT_ENCODING: return "Zeichenkodierung passt nicht zur Deklaration";
    case XML_ERROR_UNCLOSED_CDATA_SECTION: return "nicht abgeschlossener CDATA-Abschnitt";
    case XML_ERROR_XML_DECL: return "fehlerhafte XML-Deklaration";
    case XML_ERROR_ABORTED: return "Verarbeitung abgebrochen";
    case XML_ERROR_AMPLIFICATION_LIMIT_BREACH: return "zu viele Entit\xE4tsersetzungen";
    // Any code without its own case still yields a message: code n becomes "Fehler Nr. " followed
    // by n in decimal, so a newer expat error never produces an empty text.
    default: return "Fehler Nr. " + std::to_string(int(error));
  }
}

}  // namespace surva
