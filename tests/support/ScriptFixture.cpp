/*
 * Helpers for tests that run inline scripts. One parses a document, links it and installs it for
 * the runtimes. The other places an object at rest and starts its main runtime at a labelled
 * action.
 */
#include "support/ScriptFixture.h"

#include "platform/Text.h"
#include "runtime/ExBulletML_Runtime.h"
#include "script/BoostXML.h"
#include "script/ElementId.h"
#include "script/XMLHandler_ii.h"

BulletML_Node_Manager& loadLinkedDocument(std::unique_ptr<BoostContentHandler>& content, const std::string& text,
                                          const char* fileName) {
    content = std::make_unique<BoostContentHandler>();
    parseXml(text::widen(text), *content, fileName);
    BulletML_Node_Manager* document = content->getHandler()->getDocument();
    // Quiet lookup is switched on only while linkRefs runs, so missing references are not logged
    // during linking but are logged by later lookups.
    document->setQuietLookup(true);
    document->linkRefs();
    document->setQuietLookup(false);
    // Runtimes created after this call read this document; content must outlive its use because it
    // keeps the document.
    ExBulletML_Runtime::setDocument(document);
    return *document;
}

BulletObject* spawnScripted(BulletObjectManager& manager, NameHandle label, float x, float y) {
    BulletObject* object = manager.createPlainObject();
    object->setX(x);
    object->setY(y);
    object->setSpeed(0.0f);
    ExBulletML_Runtime* runtime = manager.getRuntime();
    runtime->setupByLabel(kAction, label);
    object->setMainRuntime(runtime);
    return object;
}
