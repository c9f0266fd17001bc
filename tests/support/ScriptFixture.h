// Inline scripts in tests: a document parsed and linked as the game reset
// links the loaded files, and a plain object running one of its actions.
#pragma once
#include <memory>
#include <string>

#include "objects/BulletObject.h"
#include "objects/BulletObjectManager.h"
#include "script/BoostContentHandler.h"
#include "script/BulletML_Node_Manager.h"
#include "services/NamePool.h"

// Parses `text`, a whole document, into a fresh `content` (which keeps the
// document), links its references without a line for the missing ones and
// makes it the document the runtimes read. `fileName` names it in the log.
BulletML_Node_Manager& loadLinkedDocument(std::unique_ptr<BoostContentHandler>& content, const std::string& text,
                                          const char* fileName);

// A plain object at rest at (x, y) whose main runtime starts at the "action"
// labelled `label`.
BulletObject* spawnScripted(BulletObjectManager& manager, NameHandle label, float x, float y);
