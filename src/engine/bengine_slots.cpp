// The engine's object slots: making, loading, storing, resetting and deleting objects, and the
// engine events that tell the system Lua state about it.
#include <algorithm>
#include <vector>

#include "engine/bengine.h"
#include "base/bassert.h"
#include "base/blog.h"
#include "base/bscript_values.h"
#include "object/bobject.h"
#include "base/bphysics_thread.h"

namespace VadiZov {

namespace {

// Queued as command text for the system Lua state, so each event runs at that state's next step on
// the host thread, not at the moment it is queued.
constexpr const char* kSpawnEvent = "engineEvent('spawn')";
constexpr const char* kDespawnEvent = "engineEvent('despawn')";
constexpr const char* kResetEvent = "engineEvent('reset')";

} // namespace

bool BeamEngineImpl::refuseWhileDeleting(const char* operation)
{
    // deletingDepth_ is above zero only while deleteObjectsNow runs the victims' destructors, and
    // tornDown_ stays set after teardown, so both cases refuse.
    if (deletingDepth_ == 0 && !tornDown_)
        return false;
    // A vehicleDestroy that spawns again would keep the deletion going for ever.
    logFormat(LOG_ERROR, "*** %s: refused while objects are being deleted", operation);
    return true;
}

// Every caller holds the engine lock. The count doubles as the next free index: with kObjectSlots
// at 1 and a count of 0 the object goes into slot 0 and the count becomes 1, and the next call is
// refused.
BeamObjectImpl* BeamEngineImpl::makeObjectInFreeSlot()
{
    // The slots are packed: the first free one is numbered by the count. With every slot taken
    // the new object would be written past the array.
    const int slot = params_.objectCount;
    if (!params_.objects || slot >= kObjectSlots) {
        logFormat(LOG_ERROR, "*** getSlot: no free object slot (%d in use)", params_.objectCount);
        return nullptr;
    }
    logFormat(LOG_INFO, "creating new object in slot %d ...", slot);
    auto* object = new BeamObjectImpl();
    object->setEngine(this);
    params_.objects[slot] = object;
    object->id = slot;
    params_.objectCount = std::max(params_.objectCount, slot + 1);
    VELKOR_ASSERT(params_.objectCount <= kObjectSlots, "more objects counted than there are slots");
    return object;
}

BeamObjectImpl* BeamEngineImpl::slotObject(int slot) const
{
    // No bounds or null check: callers must know params_.objects is set and slot is below the
    // count.
    return static_cast<BeamObjectImpl*>(params_.objects[slot]);
}

BeamObjectImpl* BeamEngineImpl::getSlot(int index)
{
    // Reading slot 0 takes no lock and no thread check. Only -1 creates, and any other index gives
    // null.
    if (index == 0)
        return params_.objects && params_.objectCount > 0 ? slotObject(0) : nullptr;
    if (index != -1)
        return nullptr;
    if (refuseOnPhysicsThread("getSlot") || refuseWhileDeleting("getSlot"))
        return nullptr;
    platform::CriticalSectionGuard guard(engineLock_);
    return makeObjectInFreeSlot();
}

void BeamEngineImpl::setSlot(int index, BeamObjectImpl* object)
{
    // Only slot indexes below kObjectSlots are accepted. Storing into an occupied slot replaces
    // the pointer without deleting the object that was there.
    if (index < 0 || index >= kObjectSlots || !params_.objects || !object)
        return;
    if (refuseOnPhysicsThread("setSlot") || refuseWhileDeleting("setSlot"))
        return;
    waitForPhysicsFrame();  // reset runs vehicleResetted under the lock
    platform::CriticalSectionGuard guard(engineLock_);
    object->setEngine(this);
    params_.objects[index] = object;
    // An object stored into a free slot is counted, so that it is stepped and, at the end, deleted.
    params_.objectCount = std::max(params_.objectCount, index + 1);
    object->reset(false);
}

void BeamEngineImpl::spawnObject(const char* directory, float3 position)
{
    if (refuseOnPhysicsThread("spawnObject") || refuseWhileDeleting("spawnObject") ||
        !acceptVector("spawnObject", "position", position))
        return;
    waitForPhysicsFrame();  // the object's init runs under the lock
    platform::CriticalSectionGuard guard(engineLock_);
    BeamObjectImpl* object = makeObjectInFreeSlot();
    if (!object)
        return;
    // The bracket makes a removal asked for during the object's init wait until the init returns.
    // Whether the object survived is not reported to the caller here.
    enterObjectLua();
    object->spawnVehicle(directory ? directory : "", Vector3{position.x, position.y, position.z},
                         Quaternion(0.0f, 0.0f, 0.0f, 0.0f));
    leaveObjectLua(object);
    params_.objectsChanged = true;
}

BeamObject* BeamEngineImpl::addObject(const char* directory, float x, float y, float z, float qx, float qy, float qz,
                                      float qw, HostObject* hostObject)
{
    if (!directory)
        return nullptr;
    if (refuseOnPhysicsThread("addObject") || refuseWhileDeleting("addObject"))
        return nullptr;
    if (!params_.objects) {
        logMessage(LOG_ERROR, "*** addObject: the engine has no object slots before init()", true);
        return nullptr;
    }
    // Checked before the spawn event is queued, so a full engine queues no event.
    // makeObjectInFreeSlot checks again under the lock.
    if (params_.objectCount >= kObjectSlots) {
        logFormat(LOG_ERROR, "*** addObject: no free object slot (%d in use)", params_.objectCount);
        return nullptr;
    }
    queueLuaCommand(kSpawnEvent);

    waitForPhysicsFrame();  // the object's init runs under the lock
    platform::CriticalSectionGuard guard(engineLock_);
    BeamObjectImpl* object = makeObjectInFreeSlot();
    if (!object)
        return nullptr;
    object->hostObject = hostObject;
    if (hostObject) {
        object->mesh = hostObject->getResourceContainer();
        float3 position;
        const float3* returned = hostObject->getPosition(&position);
        // getPosition either returns a pointer or fills the local; the returned pointer wins when
        // it is not null.
        object->originOffset = returned ? *returned : position;
        object->spawnOrigin = object->originOffset;
    }
    enterObjectLua();
    object->spawnVehicle(directory, Vector3{x, y, z}, Quaternion(qx, qy, qz, qw));
    const bool deletedByItsInit = leaveObjectLua(object);
    params_.objectsChanged = true;
    // The caller gets null, not a pointer to a freed object, when its own init asked for its
    // removal.
    return deletedByItsInit ? nullptr : object;
}

void BeamEngineImpl::removeObject(BeamObject* object)
{
    // The despawn event is queued even when the call is refused, deferred or matches no slot.
    queueLuaCommand(kDespawnEvent);
    if (refuseOnPhysicsThread("removeObject"))
        return;
    // Deferred removals keep only the pointer, and leaveObjectLua compares it by address.
    if (objectLuaDepth_ > 0) {
        deferredRemovals_.push_back(object);
        return;
    }
    deleteObjectsNow(false, object);
}

void BeamEngineImpl::deleteAllObjects()
{
    queueLuaCommand(kDespawnEvent);
    logMessage(LOG_INFO, "deleting all objects ...", true);
    if (refuseOnPhysicsThread("deleteAllObjects"))
        return;
    if (objectLuaDepth_ > 0) {
        deferredDeleteAll_ = true;
        return;
    }
    deleteObjectsNow(true, nullptr);
}

void BeamEngineImpl::deleteObjectsNow(bool all, const BeamObject* object)
{
    if (!params_.objects)
        return;
    // The removal from the slots and the deletion both happen under one lock hold, so a physics
    // frame never sees a slot pointing to a freed object.
    waitForPhysicsFrame();  // vehicleDestroy runs under the lock
    platform::CriticalSectionGuard guard(engineLock_);
    // The objects leave their slots before any is deleted, and the deletion works on that set
    // only: vehicleDestroy runs during it and may call back into the slots, which refuse to
    // take objects until it is over.
    std::vector<BeamObjectImpl*> victims;
    if (all) {
        while (params_.objectCount > 0) {
            // Taking objects from the top down keeps the count matching the filled slots at each
            // step.
            const int last = --params_.objectCount;
            victims.push_back(slotObject(last));
            params_.objects[last] = nullptr;
        }
    }
    for (int slot = 0; !all && slot < params_.objectCount; ++slot) {
        BeamObjectImpl* victim = slotObject(slot);
        if (!victim || static_cast<const BeamObject*>(victim) != object)
            continue;
        logFormat(LOG_DEBUG, "deleting object slot %d ...", slot);
        const int last = params_.objectCount - 1;
        // The last object moves into the freed slot to keep the slots packed: removing slot 0 of 2
        // moves slot 1 into slot 0 and sets the count to 1. Only the first match is removed.
        params_.objects[slot] = params_.objects[last];
        params_.objects[last] = nullptr;
        params_.objectCount = last;
        victims.push_back(victim);
        break;
    }
    if (all)
        params_.objectsChanged = true;
    if (victims.empty())
        return;
    params_.objectsChanged = true;
    // While this is raised, spawns and slot stores from the destructors' Lua are refused by
    // refuseWhileDeleting.
    ++deletingDepth_;
    for (BeamObjectImpl* victim : victims)
        delete victim;
    --deletingDepth_;
}

bool BeamEngineImpl::leaveObjectLua(const BeamObjectImpl* object)
{
    if (objectLuaDepth_ > 0)
        --objectLuaDepth_;
    // Only the outermost run's exit deletes anything, and nothing happens when no removal is
    // waiting.
    if (objectLuaDepth_ > 0 || (!deferredDeleteAll_ && deferredRemovals_.empty()))
        return false;
    // A delete-all counts as deleting the object. Otherwise it counts when its address is among
    // the waiting removals, decided before the deletion runs.
    bool objectDeleted = deferredDeleteAll_;
    if (!objectDeleted) {
        for (const BeamObject* removed : deferredRemovals_)
            objectDeleted = objectDeleted || removed == static_cast<const BeamObject*>(object);
    }
    deleteDeferredObjects();
    return objectDeleted;
}

void BeamEngineImpl::deleteDeferredObjects()
{
    const bool all = deferredDeleteAll_;
    std::vector<const BeamObject*> removals;
    // The list and the flag are emptied before any deletion starts, so nothing the destructors do
    // can find or run them again. A delete-all covers every individual removal, so those are
    // dropped.
    removals.swap(deferredRemovals_);
    deferredDeleteAll_ = false;
    if (all) {
        deleteObjectsNow(true, nullptr);
        return;
    }
    for (const BeamObject* removed : removals)
        deleteObjectsNow(false, removed);
}

void BeamEngineImpl::reset(HostObject* hostObject)
{
    queueLuaCommand(kResetEvent);
    // Only the queue lock is taken, not the engine lock; the objects are only asked to reset,
    // through requestReset.
    platform::CriticalSectionGuard guard(queueLock_);
    for (int slot = 0; slot < params_.objectCount; ++slot) {
        BeamObjectImpl* object = slotObject(slot);
        if (!object)
            continue;
        // A null host object resets every object, while a matching one resets only the first match
        // and stops.
        if (!hostObject) {
            object->requestReset(RESET_PHYSICS);
        } else if (object->hostObject == hostObject) {
            object->requestReset(RESET_PHYSICS);
            return;
        }
    }
}

} // namespace VadiZov
