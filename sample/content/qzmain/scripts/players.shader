// The sample player's parts, named by its skin: flat colours (the model
// has no textures of its own).

models/players/sample/lower
{
	{
		map $whiteimage
		rgbGen const ( 0.2 0.3 0.8 )
	}
}

models/players/sample/upper
{
	{
		map $whiteimage
		rgbGen const ( 0.3 0.8 0.3 )
	}
}

models/players/sample/head
{
	{
		map $whiteimage
		rgbGen const ( 0.9 0.75 0.55 )
	}
}

// The player's blob shadow, projected onto what lies below the legs (their
// ".shadow" file): the disc's alpha darkens it.
models/players/sample/shadow
{
	polygonOffset
	{
		map models/players/sample/shadow.tga
		blendFunc GL_ZERO GL_ONE_MINUS_SRC_ALPHA
		rgbGen identity
	}
}
