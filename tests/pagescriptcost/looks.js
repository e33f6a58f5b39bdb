// What the page scripts look at, counted: the nodes they step to (by a
// node's links to its neighbours, its list of children, or a tree walker),
// the boxes they ask the engine to lay out, the largest canvas they draw
// text on or read back and the most pixels read back at once (in pixels).
// looks.take() returns them as they stand since the last take.
var looks = (function () {
    var counts = { nodes: 0, boxes: 0, canvas: 0, read: 0 };
    var wrap = function (prototype, name, count) {
        var own = Object.getOwnPropertyDescriptor(prototype, name);
        if (!own)
            return;
        if (own.get) {
            var get = own.get;
            Object.defineProperty(prototype, name, { get: function () { count(this, arguments); return get.call(this); },
                                                     configurable: true });
        } else {
            var call = own.value;
            prototype[name] = function () { count(this, arguments); return call.apply(this, arguments); };
        }
    };
    var each = function (prototype, names, count) {
        for (var i = 0; i < names.length; ++i)
            wrap(prototype, names[i], count);
    };
    var node = function () { ++counts.nodes; };
    var box = function () { ++counts.boxes; };
    each(Node.prototype, ["firstChild", "lastChild", "nextSibling", "previousSibling", "childNodes"], node);
    each(Element.prototype, ["children"], node);
    each(TreeWalker.prototype, ["nextNode", "previousNode", "firstChild", "lastChild", "nextSibling", "previousSibling"], node);
    each(NodeIterator.prototype, ["nextNode", "previousNode"], node);
    each(Element.prototype, ["getBoundingClientRect", "getClientRects"], box);
    each(Range.prototype, ["getBoundingClientRect", "getClientRects"], box);
    var drawn = function (context) {
        counts.canvas = Math.max(counts.canvas, context.canvas.width * context.canvas.height);
    };
    each(CanvasRenderingContext2D.prototype, ["fillText"], drawn);
    each(CanvasRenderingContext2D.prototype, ["getImageData"], function (context, args) {
        drawn(context);
        counts.read = Math.max(counts.read, args[2] * args[3]);
    });
    return {
        take: function () {
            var taken = counts;
            counts = { nodes: 0, boxes: 0, canvas: 0, read: 0 };
            return taken;
        }
    };
})();
