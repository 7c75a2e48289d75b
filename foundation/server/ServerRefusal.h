#pragma once
// What a refusal of the server that the client knows means, said in Italian for the boxes that
// show the server's own text: the work-list key taken by another save, a change the user's rights
// do not allow (a return row of another user's download among them), and the refusals of the
// document store. The server's text stays beside it.
//
//     prompt::MsgBox(ServerRefusal::ConSpiegazione(LastServerError()), prompt::Exclamation, "SQL");
#include <string>

namespace ServerRefusal {

// The user a refusal names as the owner of a download or an inspection ("another user's
// (DEMO)"); empty when it names none.
std::string AltroUtente(const std::string& serverText);
// The meaning of a refusal the client knows; empty for any other text.
std::string Spiegazione(const std::string& serverText);
// The meaning, then "Risposta del server: " and the server's text; the text alone when it is not
// a refusal the client knows.
std::string ConSpiegazione(const std::string& serverText);

inline constexpr const char* kRispostaServer = "Risposta del server: ";

}  // namespace ServerRefusal
