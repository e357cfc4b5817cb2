#ifndef FRAMEWORK_DECLPDA_H
#define FRAMEWORK_DECLPDA_H

// The PDA family: PDAs with the e-mails, videos and audio logs they hold, each
// a declaration of its own. Display texts come from the language dictionary
// under keys built from the declaration's name ("#str_<name>_pda_name"), or
// from the text itself with g_useOldPDAStrings.

#include "framework/decls/DeclManager.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

class kuDeclEmail : public kuDecl {
public:
	size_t Size() const override { return sizeof(kuDeclEmail); }
	const char* DefaultDefinition() const override;
	bool Parse(const char* text, const int textLength, bool allowBinary) override;
	void FreeData() override;
	void List() const override;
	void Print() const override;

	const char* GetFrom() const { return from.c_str(); }
	const char* GetBody() const { return text.c_str(); }
	const char* GetSubject() const { return subject.c_str(); }
	const char* GetDate() const { return date.c_str(); }
	const char* GetTo() const { return to.c_str(); }

private:
	kuStr text;
	kuStr subject;
	kuStr date;
	kuStr to;
	kuStr from;
};

class kuDeclVideo : public kuDecl {
public:
	size_t Size() const override { return sizeof(kuDeclVideo); }
	const char* DefaultDefinition() const override;
	bool Parse(const char* text, const int textLength, bool allowBinary) override;
	void FreeData() override;
	void List() const override;
	void Print() const override;

	const kuMaterial* GetRoq() const { return video; }
	const kuSoundShader* GetWave() const { return audio; }
	const char* GetVideoName() const { return videoName.c_str(); }
	const char* GetInfo() const { return info.c_str(); }
	const kuMaterial* GetPreview() const { return preview; }

private:
	const kuMaterial* preview = nullptr;
	const kuMaterial* video = nullptr;
	kuStr videoName;
	kuStr info;
	const kuSoundShader* audio = nullptr;
};

class kuDeclAudio : public kuDecl {
public:
	size_t Size() const override { return sizeof(kuDeclAudio); }
	const char* DefaultDefinition() const override;
	bool Parse(const char* text, const int textLength, bool allowBinary) override;
	void FreeData() override;
	void List() const override;
	void Print() const override;

	const char* GetAudioName() const { return audioName.c_str(); }
	const kuSoundShader* GetWave() const { return audio; }
	const char* GetInfo() const { return info.c_str(); }

private:
	const kuSoundShader* audio = nullptr;
	kuStr audioName;
	kuStr info;
};

// The lists point at declarations the manager owns. Items added at run time go
// through a non-constant PDA, so a look-up's constant result is never changed.
class kuDeclPDA : public kuDecl {
public:
	size_t Size() const override { return sizeof(kuDeclPDA); }
	const char* DefaultDefinition() const override;
	bool Parse(const char* text, const int textLength, bool allowBinary) override;
	void FreeData() override;
	void List() const override;
	void Print() const override;

	// unique: nothing when the declaration is already on the PDA.
	virtual void AddVideo(const kuDeclVideo* video, bool unique = true);
	virtual void AddAudio(const kuDeclAudio* audio, bool unique = true);
	virtual void AddEmail(const kuDeclEmail* email, bool unique = true);
	// Back to the parsed e-mails and videos; audio logs stay.
	virtual void RemoveAddedEmailsAndVideos();
	virtual int GetNumVideos() const { return videos.Num(); }
	virtual int GetNumAudios() const { return audios.Num(); }
	virtual int GetNumEmails() const { return emails.Num(); }
	// Null outside the list.
	virtual const kuDeclVideo* GetVideoByIndex(int index) const;
	virtual const kuDeclAudio* GetAudioByIndex(int index) const;
	virtual const kuDeclEmail* GetEmailByIndex(int index) const;
	virtual void SetSecurity(const char* sec) { security = sec; }

	const char* GetPdaName() const { return pdaName.c_str(); }
	const char* GetSecurity() const { return security.c_str(); }
	const char* GetFullName() const { return fullName.c_str(); }
	const char* GetIcon() const { return icon.c_str(); }
	const char* GetPost() const { return post.c_str(); }
	const char* GetID() const { return identifier.c_str(); }
	const char* GetTitle() const { return title.c_str(); }

private:
	kuList<const kuDeclVideo*> videos;
	kuList<const kuDeclAudio*> audios;
	kuList<const kuDeclEmail*> emails;
	kuStr pdaName;
	kuStr fullName;
	kuStr icon;
	kuStr identifier;
	kuStr post;
	kuStr title;
	kuStr security;
	int parsedEmailCount = 0;
	int parsedVideoCount = 0;
};

#endif
