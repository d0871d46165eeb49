// The blocks a package carries beside its files: at mount its cache block
// and link block become file sources of the file-name search, registered
// until the package unmounts.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"
#include "engine/resources/loading/pak/res_pak_manager.h"

class fioZIP_PAK;
class fnmPlugin;
class fnmSEARCH;

// The entry name of a block of the pak mounted under pakName: its folder
// (a '\' added when it lacks one), its file name cut at the last '.', then
// "." and the block's extension ("cache_block", "link_block").
dsSTRING resPakBlockEntryName(const dsSTRING_REF &pakName, const char *extension);

/*
  resBLOCK_REGISTRATION: one block source registered with a search, owned
  by the pak manager as an attachment of the package. Making it registers
  and scans the source; destroying it unregisters and deletes the source.
*/
class resBLOCK_REGISTRATION : public resPAK_ATTACHMENT {
public:
  resBLOCK_REGISTRATION(fnmSEARCH *search, fnmPlugin *source, int32_t priority);
  ~resBLOCK_REGISTRATION() override;
  fnmPlugin *GetSource() const { return source_; }

private:
  fnmSEARCH *search_;
  fnmPlugin *source_;
};

// Mount-time work of the standard mount listener: when the pak has the
// block, its source is made, registered at its priority (cache 20, link 21)
// and attached to the manager under pakName. Nothing happens, and nothing is
// logged, for a pak without the block.
void resOpenPakCacheBlock(resPAK_MANAGER &manager, fioZIP_PAK *pak, const dsSTRING_REF &pakName);
void resOpenPakLinkBlock(resPAK_MANAGER &manager, fioZIP_PAK *pak, const dsSTRING_REF &pakName);

// Adds the standard listeners to the manager: on mount the cache block then
// the link block, on unmount every attachment of the package goes.
void resAddStandardPakListeners(resPAK_MANAGER &manager);
