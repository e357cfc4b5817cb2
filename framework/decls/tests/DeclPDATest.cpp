/*
 * Checks how PDA, email, audio and video declarations are parsed, extended at run time and
 * exported to a language file. The fixture writes one set of declarations for the tests; a test
 * then calls Start() and looks items up through declManager. The cvar g_useOldPDAStrings decides
 * where texts come from: when false the getters give "#str_" keys, when true the strings written
 * in the declaration. Tests that want the declared strings set it before Start(), and TearDown()
 * puts it back.
 */
#include "framework/decls/DeclPDA.h"
#include "framework/decls/tests/DeclTestFixture.h"

namespace {

class DeclPDATest : public DeclTest {
protected:
	// The text carries its own edge cases: mail_1 is listed twice, unknownword is no keyword of a
	// PDA, and the text of bad_mail has no opening brace.
	void SetUp() override {
		DeclTest::SetUp();
		Put("newpdas/a.pda",
		    "pda pda_x {\n"
		    "\tname \"Ann\" fullname \"Ann Smith\" icon \"guis/icon\" id \"7\" post \"Lab\" title \"Dr\" security "
		    "\"red\"\n"
		    "\tpda_email mail_1 pda_email mail_1 pda_audio log_1 pda_video vid_1 unknownword\n"
		    "}\n"
		    "email mail_1 { to \"Bob\" subject \"Hi\" from \"Ann\" date \"today\" text { \"one \" \"two\" } }\n"
		    "email bad_mail { text \"no brace\" }\n"
		    "audio log_1 { name \"Log\" info \"line\\nnext\" audio snd/a }\n"
		    "video vid_1 { name \"Clip\" info \"say \\\"hi\\\"\" video v/clip preview v/prev }\n");
	}
	// The cvar outlives the test body, so it is reset here, where a failed ASSERT cannot skip it.
	void TearDown() override {
		cvarSystem->SetCVarBool("g_useOldPDAStrings", false);
		DeclTest::TearDown();
	}
	// Looks the declaration up anew on each call, so a test that changed the text gets the state
	// after the re-parse.
	const kuDeclPDA* Pda() { return static_cast<const kuDeclPDA*>(declManager->FindType(DECL_PDA, "pda_x")); }
};

TEST_F(DeclPDATest, TextsFromTheDictionaryByDefault) {
	Start();
	const kuDeclPDA* pda = Pda();
	// The key is built from the declaration's name and the field: "#str_" + "pda_x" + "_pda_name".
	// The icon below is a path, not a text, and stays as declared.
	EXPECT_STREQ(pda->GetPdaName(), "#str_pda_x_pda_name");
	EXPECT_STREQ(pda->GetSecurity(), "#str_pda_x_pda_security");
	EXPECT_STREQ(pda->GetIcon(), "guis/icon");
	const kuDeclEmail* mail = pda->GetEmailByIndex(0);
	EXPECT_STREQ(mail->GetBody(), "#str_mail_1_email_text");
	EXPECT_STREQ(mail->GetSubject(), "#str_mail_1_email_subject");
}

TEST_F(DeclPDATest, TextsFromTheDeclarations) {
	cvarSystem->SetCVarBool("g_useOldPDAStrings", true);
	Start();
	const kuDeclPDA* pda = Pda();
	EXPECT_EQ(pda->GetState(), DS_PARSED);
	EXPECT_STREQ(pda->GetPdaName(), "Ann");
	EXPECT_STREQ(pda->GetFullName(), "Ann Smith");
	EXPECT_STREQ(pda->GetID(), "7");
	EXPECT_STREQ(pda->GetTitle(), "Dr");
	ASSERT_EQ(pda->GetNumEmails(), 2);  // duplicates kept
	EXPECT_EQ(pda->GetEmailByIndex(0), pda->GetEmailByIndex(1));
	// With two emails the valid indices are 0 and 1; one past either end gives null.
	EXPECT_EQ(pda->GetEmailByIndex(2), nullptr);
	EXPECT_EQ(pda->GetEmailByIndex(-1), nullptr);
	// The strings inside the text braces are joined with nothing between them: "one " + "two"
	// gives "one two".
	EXPECT_STREQ(pda->GetEmailByIndex(0)->GetBody(), "one two");
	EXPECT_STREQ(pda->GetEmailByIndex(0)->GetTo(), "Bob");
	// The declaration holds a backslash and an n; the parsed value holds a real line break.
	EXPECT_STREQ(pda->GetAudioByIndex(0)->GetInfo(), "line\nnext");
	EXPECT_EQ(pda->GetAudioByIndex(0)->GetWave(), declManager->FindSound("snd/a"));
	EXPECT_EQ(pda->GetVideoByIndex(0)->GetRoq(), declManager->FindMaterial("v/clip"));

	// A parse error still yields a declaration, so callers get a non-null pointer along with the
	// warning.
	const kuDecl* bad = declManager->FindType(DECL_EMAIL, "bad_mail");
	EXPECT_TRUE(Warned("Email decl 'bad_mail' had a parse error"));
	EXPECT_NE(bad, nullptr);
}

// The default video and audio texts ("Default Video", "Default Audio") hold their own keyword: its name was the
// body's closing brace, looked up as a material and a sound that map loads then warned of.
TEST_F(DeclPDATest, DefaultVideoAndAudioLookUpNoClosingBrace) {
	// and a keyword at a body's end names nothing
	Put("newpdas/b.pda", "video vid_end { name \"End\" preview }\naudio log_end { audio }\n");
	Start();
	const kuDeclVideo* video = static_cast<const kuDeclVideo*>(declManager->FindType(DECL_VIDEO, "no_such_video"));
	const kuDeclAudio* audio = static_cast<const kuDeclAudio*>(declManager->FindType(DECL_AUDIO, "no_such_log"));
	ASSERT_NE(video, nullptr);
	ASSERT_NE(audio, nullptr);
	EXPECT_EQ(video->GetRoq(), nullptr);
	EXPECT_EQ(video->GetPreview(), nullptr);
	EXPECT_EQ(audio->GetWave(), nullptr);
	EXPECT_EQ(static_cast<const kuDeclVideo*>(declManager->FindType(DECL_VIDEO, "vid_end"))->GetPreview(), nullptr);
	EXPECT_EQ(static_cast<const kuDeclAudio*>(declManager->FindType(DECL_AUDIO, "log_end"))->GetWave(), nullptr);
	// The last argument, false, keeps the lookup from creating what it looks for; a hit would mean
	// that parsing had asked for the name "}".
	EXPECT_EQ(declManager->FindDeclWithoutParsing(DECL_MATERIAL, "}", false), nullptr);
	EXPECT_EQ(declManager->FindDeclWithoutParsing(DECL_SOUND, "}", false), nullptr);
}

TEST_F(DeclPDATest, ItemsAddedAtRunTime) {
	cvarSystem->SetCVarBool("g_useOldPDAStrings", true);
	Start();
	kuDeclPDA* pda = const_cast<kuDeclPDA*>(Pda());
	const kuDeclEmail* mail = pda->GetEmailByIndex(0);
	// With true as second argument an email already in the list is not added again: the count
	// stays 2.
	pda->AddEmail(mail, true);
	EXPECT_EQ(pda->GetNumEmails(), 2);
	const kuDeclEmail* extra = static_cast<const kuDeclEmail*>(declManager->FindType(DECL_EMAIL, "extra"));
	const kuDeclVideo* video = static_cast<const kuDeclVideo*>(declManager->FindType(DECL_VIDEO, "extra_vid"));
	const kuDeclAudio* audio = static_cast<const kuDeclAudio*>(declManager->FindType(DECL_AUDIO, "extra_log"));
	pda->AddEmail(extra);
	pda->AddVideo(video);
	pda->AddAudio(audio);
	// Audio skips duplicates without being asked: log_1 and extra_log make 2, despite two calls.
	pda->AddAudio(audio);
	EXPECT_EQ(pda->GetNumEmails(), 3);
	EXPECT_EQ(pda->GetNumAudios(), 2);
	// Takes back the added email and video, 3 to 2 and 2 to 1, but leaves added audio in place.
	pda->RemoveAddedEmailsAndVideos();
	EXPECT_EQ(pda->GetNumEmails(), 2);
	EXPECT_EQ(pda->GetNumVideos(), 1);
	EXPECT_EQ(pda->GetNumAudios(), 2);
}

// A re-parse starts from empty fields: a text that dropped a line does not keep the old value.
TEST_F(DeclPDATest, ReparseClearsFields) {
	cvarSystem->SetCVarBool("g_useOldPDAStrings", true);
	Start();
	EXPECT_STREQ(Pda()->GetPost(), "Lab");
	kuDecl* pda = const_cast<kuDeclPDA*>(Pda());
	pda->SetText("pda pda_x { name \"Other\" }");
	// SetText() alone leaves the parsed fields; Invalidate() marks them stale and
	// EnsureNotPurged() parses the new text.
	pda->Invalidate();
	pda->EnsureNotPurged();
	EXPECT_STREQ(Pda()->GetPdaName(), "Other");
	EXPECT_STREQ(Pda()->GetPost(), "");
	EXPECT_EQ(Pda()->GetNumEmails(), 0);
}

// Values are escaped the way the language file reads them back.
TEST_F(DeclPDATest, ConvertToStringsQuotesValues) {
	cvarSystem->SetCVarBool("g_useOldPDAStrings", true);
	Start();
	const std::string printed = Run("convertPDAsToStrings");
	EXPECT_NE(printed.find("Wrote 1 PDAs.\nWrote 2 Emails.\nWrote 1 Audio Records.\nWrote 1 Video Records.\n"),
	          std::string::npos)
	    << printed;
	std::string out;
	// Opened as binary so that line ends are compared byte for byte.
	FILE* f = fopen((root + "/S/base/temppdas/pdas.lang").c_str(), "rb");
	ASSERT_NE(f, nullptr);
	char buf[256];
	for (size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0;) {
		out.append(buf, n);
	}
	fclose(f);
	EXPECT_NE(out.find("\n\n//////// pda_x PDA ////////////\n\t\"#str_pda_x_pda_name\"\t\"Ann\"\n"), std::string::npos)
	    << out;
	EXPECT_NE(
	    out.find("\t//Audio\n\t\"#str_log_1_audio_name\"\t\"Log\"\n\t\"#str_log_1_audio_info\"\t\"line\\nnext\"\n"),
	    std::string::npos)
	    << out;
	EXPECT_NE(out.find("\t\"#str_vid_1_video_info\"\t\"say \\\"hi\\\"\"\n"), std::string::npos) << out;
}

}  // namespace
