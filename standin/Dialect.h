#pragma once
// The one translation from the Oracle-flavoured SQL of the requests to SQLite. Together with
// the functions Database registers it gives:
//   ''                      -> NULL (Oracle reads the empty text as NULL)
//   name.NEXTVAL            -> nextval('name')
//   pkg.func(               -> pkg__func(   (package functions are registered under that name)
//   SYSDATE                 -> sysdate()
//   [x.]PWD = 'text'        -> standin_password_ok(UTENTE, 'text')   (no password is stored in clear)
//   [AND] ROWNUM = n / <= n / < n  -> removed, with LIMIT n on the enclosing SELECT
// Text inside literals, quoted names and comments is never touched; comments count as blanks.
#include <string>
#include <vector>

namespace standin {

std::string translateSql(const std::string& sql);

// The text for the request log: every text literal replaced by '***', every number by ***
// and every comment by /**/ (a password guess can stand in any of them).
std::string maskCredentials(const std::string& sql);

// True when the statement asks for the REPLACE resolution of conflicts ("OR REPLACE", or
// "REPLACE INTO"): the rows it conflicts with are deleted without a DELETE of their own.
// A conflict clause hidden from this reading still meets the database's own check of every
// row a statement deletes.
bool replacesOnConflict(const std::string& sql);

// True when the text may call a sequence's NEXTVAL (it names NEXTVAL anywhere, in any case or
// quoting): such a read or select writes, so it cannot run on a read-only snapshot.
bool mayUseSequence(const std::string& sql);

// An execute text split at every ";", pieces trimmed, empty pieces dropped, then U+00DE read
// as ";" in each piece. A piece "BEGIN proc(args); END;" becomes "SELECT proc(args)".
std::vector<std::string> splitBatch(const std::string& text);

}  // namespace standin
