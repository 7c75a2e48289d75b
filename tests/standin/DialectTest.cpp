// The stand-in's SQL text handling: translation, log masking and batch splitting.
#include <gtest/gtest.h>

#include "standin/Dialect.h"

using namespace standin;

TEST(Dialect, Translation) {
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT KEBOUIU_IMM_SEQ.NEXTVAL FROM DUAL", "SELECT nextval('KEBOUIU_IMM_SEQ') FROM DUAL"},
        {"SELECT SYSDATE FROM DUAL", "SELECT sysdate() FROM DUAL"},
        {"UPDATE T SET NOTE='' WHERE A='it''s'", "UPDATE T SET NOTE=NULL WHERE A='it''s'"},
        {"SELECT 'SYSDATE', \"ROWNUM\" FROM T", "SELECT 'SYSDATE', \"ROWNUM\" FROM T"},
        {"x=check_gis_data.ANOMALIA7(B.C,1)", "x=check_gis_data__ANOMALIA7(B.C,1)"},
        {"UPPER(UTENTE)='A' AND PWD='p''w'", "UPPER(UTENTE)='A' AND standin_password_ok(UTENTE,'p''w')"},
        {"SELECT A FROM T WHERE X=1 AND ROWNUM=1", "SELECT A FROM T WHERE X=1       LIMIT 1 "},
        {"SELECT A FROM T WHERE ROWNUM <= 2", "SELECT A FROM T         LIMIT 2 "},
        // A comment is a blank: the comparison is still seen, and nothing inside it is touched.
        {"UTENTE='A' AND PWD/**/='g'", "UTENTE='A' AND standin_password_ok(UTENTE,'g')/**/"},
        {"PWD -- x\n= 'g'", "standin_password_ok(UTENTE,'g') -- x\n "},
        {"SELECT '' /* SYSDATE '' */ FROM DUAL", "SELECT NULL /* SYSDATE '' */ FROM DUAL"},
        // A date plus or minus a number of days is date arithmetic, a fraction counted whole.
        {"SET A=SYSDATE-1/86400 WHERE", "SET A=standin_add_days(sysdate(),-(1*1.0/86400)) WHERE"},
        {"SELECT SYSDATE + 2 FROM DUAL", "SELECT standin_add_days(sysdate() ,( 2*1.0)) FROM DUAL"},
        {"X=TO_DATE('20240101','YYYYMMDD') - 0.5", "X=standin_add_days(TO_DATE('20240101','YYYYMMDD') ,-( 0.5*1.0))"},
        // Not a number of days alone: left as it was.
        {"SELECT SYSDATE - 1/86400*2 FROM DUAL", "SELECT sysdate() - 1/86400*2 FROM DUAL"},
        {"SELECT SYSDATE - A FROM DUAL", "SELECT sysdate() - A FROM DUAL"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(out, translateSql(in)) << in;
    // A ROWNUM inside a bracketed subquery limits that subquery.
    std::string sub = translateSql("SELECT (select 1 from K B where N=3 and rownum = 1 and B.F = A.F) = 1 FROM A");
    EXPECT_NE(std::string::npos, sub.find("LIMIT 1 ) = 1")) << sub;
    EXPECT_EQ(std::string::npos, sub.find("rownum"));
}

TEST(Dialect, MaskingAndBatches) {
    // Every literal goes, wherever it stands: no guess of a password reaches the log.
    const std::pair<const char*, const char*> masked[] = {
        {"A='x' AND PWD = 'se''cret'", "A='***' AND PWD = '***'"},
        {"UTENTE='ROSSI' AND 'guess'=PWD", "UTENTE='***' AND '***'=PWD"},
        {"PWD IN ('a','b') OR PWD/**/='c'", "PWD IN ('***','***') OR PWD/**/='***'"},
        {"PWD=1234 AND X=0x1F", "PWD=*** AND X=***"},
        {"SELECT 1 FROM DUAL -- 'guess'\nWHERE 1=1 /* guess */", "SELECT *** FROM DUAL /**/\nWHERE ***=*** /**/"},
        {"A=X'6775657373' OR B='open", "A=X'***' OR B='***'"},
        {"SELECT \"PWD\" FROM T", "SELECT \"PWD\" FROM T"},
    };
    for (const auto& [in, out] : masked) EXPECT_EQ(out, maskCredentials(in)) << in;

    const std::string thorn = "\xC3\x9E";
    auto pieces = splitBatch("UPDATE A SET X='a" + thorn + "b';  ;INSERT INTO B VALUES (1)");
    ASSERT_EQ(2u, pieces.size());
    EXPECT_EQ("UPDATE A SET X='a;b'", pieces[0]);
    EXPECT_EQ("INSERT INTO B VALUES (1)", pieces[1]);

    pieces = splitBatch("BEGIN aggiorna_terreni('L682',12,'00101',' ',TO_DATE('20240101000000','YYYYMMDDHH24MISS'),'U')" +
                        thorn + " END" + thorn);
    ASSERT_EQ(1u, pieces.size());
    EXPECT_EQ("SELECT aggiorna_terreni('L682',12,'00101',' ',TO_DATE('20240101000000','YYYYMMDDHH24MISS'),'U')",
              pieces[0]);
    EXPECT_TRUE(splitBatch(" ; ;").empty());
}
