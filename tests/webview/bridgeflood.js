// A page that calls the bridge as fast as it can, with a record the bridge
// takes; it answers how many calls it made.
function floodBridge(calls) {
    for (var i = 0; i < calls; ++i)
        qml.highlightAdded({id: 5, addedType: 1, name: "flood"});
    return calls;
}
