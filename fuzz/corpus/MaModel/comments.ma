// only a comment
/* block */
