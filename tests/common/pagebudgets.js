// How many images of the page have arrived whole and show their size.
function imagesShown()
{
    var shown = 0;
    for (var i = 0; i < document.images.length; ++i) {
        var image = document.images[i];
        if (image.complete && image.naturalWidth > 0 && image.naturalHeight > 0)
            ++shown;
    }
    return shown;
}

// The size of each image of the page as it came, "0x0" for one not given.
function imageSizes()
{
    var sizes = [];
    for (var i = 0; i < document.images.length; ++i)
        sizes.push(document.images[i].naturalWidth + "x" + document.images[i].naturalHeight);
    return sizes.join(",");
}

// How many paragraphs a style sheet has moved.
function styledParagraphs()
{
    var styled = 0;
    var paragraphs = document.getElementsByTagName("p");
    for (var i = 0; i < paragraphs.length; ++i)
        if (getComputedStyle(paragraphs[i]).marginLeft == "1px")
            ++styled;
    return styled;
}
