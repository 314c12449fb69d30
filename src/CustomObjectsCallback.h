#ifndef VELLUX_CUSTOMOBJECTSCALLBACK_H
#define VELLUX_CUSTOMOBJECTSCALLBACK_H

class CustomObject;

// The six hooks through which scripted objects reach whatever gives them
// their behaviour (the script host). Every hook of this base class does
// nothing; it is the callback installed while no host is.
class CustomObjectsCallback {
public:
    // The type is needed for the first time since it was last unloaded.
    virtual void onLoadCustomObject(int /*type*/) {}
    // Once per object, before its first manage hook.
    virtual void onInitCustomObject(int /*type*/, CustomObject* /*object*/) {}
    // Every frame the object is managed.
    virtual void onManageCustomObject(int /*type*/, CustomObject* /*object*/) {}
    // Every frame the object is drawn, at the object's position.
    virtual void onDrawCustomObject(int /*type*/, CustomObject* /*object*/) {}
    // When the object ends (see CustomObject for which values count).
    virtual void onUninitCustomObject(int /*type*/, CustomObject* /*object*/) {}
    // The type went a whole frame without use.
    virtual void onUnloadCustomObject(int /*type*/) {}
};

#endif
