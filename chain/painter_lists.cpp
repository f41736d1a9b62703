/*
 * Holds two fixed tables of text rows, splits a row into its parts and maps a row number to the
 * code of a texture pack. The tables and the pack functions are tied by position only: the row
 * limits in PainterListPack and PainterList2Pack are literal numbers, so a row inserted in the
 * middle moves later rows across those limits with no compile error. A row left out compiles too,
 * because std::array fills the end with empty views. The functions keep no state and can be called
 * in any order.
 */
#include "chain/painter_lists.h"

namespace chain {

// Rows 0..11 live in pack "TP22", 12..23 in "TP23", 24..38 in "TP24".
const std::array<std::string_view, 39> PainterList = {
    "Pastels #1;Inspired by:;Edgar Degas;DG1",
    "Pastels #2;Inspired by:;Mary Cassatt;MC1",
    "Chalk #1;Inspired by:;Chalk on toned paper;CH1",
    "Chalk #2;Inspired by:;Sanguine chalk;CH2",
    "Charcoal #1;Inspired by:;Willow charcoal;CC1",
    "Charcoal #2;Inspired by:;Kathe Kollwitz;KK1",
    "Oil #1;Inspired by:;Vincent van Gogh;VG1",
    "Oil #2;Inspired by:;Vincent van Gogh;VG2",
    "Oil #3;Inspired by:;Claude Monet;CM1",
    "Oil #4;Inspired by:;Paul Cezanne;PC1",
    "Impasto #1;Inspired by:;Palette knife;PK1",
    "Impasto #2;Inspired by:;Palette knife;PK2",
    "Watercolor #1;Inspired by:;J. M. W. Turner;JT1",
    "Watercolor #2;Inspired by:;Winslow Homer;WH1",
    "Watercolor #3;Inspired by:;John Singer Sargent;JS1",
    "Gouache #1;Inspired by:;Gouache on card;GO1",
    "Gouache #2;Inspired by:;Henri Matisse;HM1",
    "Ink #1;Inspired by:;Katsushika Hokusai;KH1",
    "Ink #2;Inspired by:;Sumi-e brush;SE1",
    "Ink #3;Inspired by:;Reed pen;RP1",
    "Crayon #1;Inspired by:;Wax crayon;WC1",
    "Crayon #2;Inspired by:;Conte crayon;CT1",
    "Pointillism #1;Inspired by:;Georges Seurat;GS1",
    "Pointillism #2;Inspired by:;Paul Signac;PS1",
    "Oil #5;Inspired by:;Pierre-Auguste Renoir;PR1",
    "Oil #6;Inspired by:;Camille Pissarro;CP1",
    "Oil #7;Inspired by:;Alfred Sisley;AS1",
    "Oil #8;Inspired by:;Paul Gauguin;PG1",
    "Oil #9;Inspired by:;Edvard Munch;EM1",
    "Oil #10;Inspired by:;Gustav Klimt;GK1",
    "Oil #11;Inspired by:;Rembrandt van Rijn;RR1",
    "Oil #12;Inspired by:;Johannes Vermeer;JV1",
    "Oil #13;Inspired by:;Francisco Goya;FG1",
    "Pastels #3;Inspired by:;Oil pastel;OP1",
    "Pastels #4;Inspired by:;Soft pastel;SP1",
    "Pencil #1;Inspired by:;Graphite pencil;GR1",
    "Pencil #2;Inspired by:;Coloured pencil;CL1",
    "Acrylic #1;Inspired by:;Acrylic on canvas;AC1",
    "Tempera #1;Inspired by:;Egg tempera;ET1",
};

// Rows 0..26 live in pack "TP25", 27..47 in "TP26", 48..61 in "TP27". The
// style "MO4" has 24 brush maps, every other style 16.
const std::array<std::string_view, 62> PainterList2 = {
    "Impressionist #1;Inspired by:;Claude Monet;MO1",
    "Impressionist #2;Inspired by:;Claude Monet;MO2",
    "Impressionist #3;Inspired by:;Claude Monet;MO3",
    "Impressionist #4;Inspired by:;Claude Monet;MO4",
    "Impressionist #5;Inspired by:;Berthe Morisot;BM1",
    "Impressionist #6;Inspired by:;Berthe Morisot;BM2",
    "Impressionist #7;Inspired by:;Gustave Caillebotte;GC1",
    "Post-Impressionist #1;Inspired by:;Vincent van Gogh;VA1",
    "Post-Impressionist #2;Inspired by:;Vincent van Gogh;VA2",
    "Post-Impressionist #3;Inspired by:;Vincent van Gogh;VA3",
    "Post-Impressionist #4;Inspired by:;Henri de Toulouse-Lautrec;TL1",
    "Post-Impressionist #5;Inspired by:;Pierre Bonnard;PB1",
    "Post-Impressionist #6;Inspired by:;Edouard Vuillard;EV1",
    "Expressionist #1;Inspired by:;Egon Schiele;ES1",
    "Expressionist #2;Inspired by:;Wassily Kandinsky;WK1",
    "Expressionist #3;Inspired by:;Franz Marc;FM1",
    "Expressionist #4;Inspired by:;Ernst Ludwig Kirchner;EK1",
    "Romantic #1;Inspired by:;Eugene Delacroix;ED1",
    "Romantic #2;Inspired by:;Caspar David Friedrich;CF1",
    "Romantic #3;Inspired by:;John Constable;JC1",
    "Realist #1;Inspired by:;Gustave Courbet;GU1",
    "Realist #2;Inspired by:;Camille Corot;JB1",
    "Realist #3;Inspired by:;Ilya Repin;IR1",
    "Baroque #1;Inspired by:;Peter Paul Rubens;PP1",
    "Baroque #2;Inspired by:;Caravaggio;CA1",
    "Baroque #3;Inspired by:;Diego Velazquez;DV1",
    "Renaissance #1;Inspired by:;Titian;TI1",
    "Renaissance #2;Inspired by:;El Greco;EG1",
    "Renaissance #3;Inspired by:;Albrecht Durer;AD1",
    "Japanese #1;Inspired by:;Utagawa Hiroshige;UH1",
    "Japanese #2;Inspired by:;Katsushika Hokusai;KS1",
    "Japanese #3;Inspired by:;Ito Jakuchu;IJ1",
    "Sketch #1;Inspired by:;Leonardo da Vinci;LV1",
    "Sketch #2;Inspired by:;Michelangelo;MB1",
    "Sketch #3;Inspired by:;Raphael;RA1",
    "Wash #1;Inspired by:;Ink wash;IW1",
    "Wash #2;Inspired by:;Sepia wash;SW1",
    "Wash #3;Inspired by:;Indigo wash;IW2",
    "Marker #1;Inspired by:;Felt-tip marker;FT1",
    "Marker #2;Inspired by:;Brush pen;BP1",
    "Smudge #1;Inspired by:;Compressed charcoal;CZ1",
    "Smudge #2;Inspired by:;Graphite stick;GT1",
    "Scratch #1;Inspired by:;Scratchboard;SB1",
    "Scratch #2;Inspired by:;Drypoint;DP1",
    "Print #1;Inspired by:;Woodcut;WO1",
    "Print #2;Inspired by:;Linocut;LI1",
    "Print #3;Inspired by:;Etching;EH1",
    "Print #4;Inspired by:;Lithograph;LT1",
    "Modern #1;Inspired by:;Amedeo Modigliani;AM1",
    "Modern #2;Inspired by:;Henri Rousseau;HR1",
    "Modern #3;Inspired by:;Paul Klee;KL1",
    "Modern #4;Inspired by:;Joaquin Sorolla;JO1",
    "Modern #5;Inspired by:;Childe Hassam;HA1",
    "Modern #6;Inspired by:;Tom Thomson;TT1",
    "Modern #7;Inspired by:;Emily Carr;EC1",
    "Modern #8;Inspired by:;Akseli Gallen-Kallela;AG1",
    "Modern #9;Inspired by:;Hilma af Klint;HK1",
    "Modern #10;Inspired by:;Giovanni Segantini;GI1",
    "Media #1;Inspired by:;Spray paint;SY1",
    "Media #2;Inspired by:;Fresco;FR1",
    "Media #3;Inspired by:;Encaustic wax;EN1",
    "Media #4;Inspired by:;Sponge;SG1",
};

// Walks the text once, adding each character to the current field and moving on at a separator.
// "Oil #1;Inspired by:;Vincent van Gogh;VG1" gives Title "Oil #1", Inspired "Inspired by:", Source
// "Vincent van Gogh" and Code "VG1". Nothing is trimmed, and the fields are copies, so the result
// does not depend on the lifetime of the view.
TPainterEntry SplitPainterEntry(std::string_view entry)
{
    TPainterEntry e;
    // The order here is the order of the fields in the text. The pointers lead into e, so e has to
    // stay in place while the loop runs.
    std::string* fields[] = {&e.Title, &e.Inspired, &e.Source, &e.Code};
    size_t field = 0;
    for (char c : entry) {
        // The bound keeps the index at 3 or below, so the write through fields stays inside the
        // array. Any further ";" is plain text of the last field: "a;b;c;d;e" gives Code "d;e".
        // Two in a row leave a field empty: "a;;c" gives Source "c".
        if (c == ';' && field + 1 < std::size(fields)) {
            ++field;
            // Skips the append; otherwise the separator would become the first character of the
            // next field.
            continue;
        }
        *fields[field] += c;
    }
    return e;
}

// The tests go upward, so each needs only the upper end of its range. The row is not compared with
// the table size: a negative one gives "TP22", and anything from 24 up gives "TP24".
std::string_view PainterListPack(int row)
{
    if (row < 12) return "TP22";
    // This limit is inclusive, unlike the one above: 12 and 23 both give "TP23", and 24 falls
    // through.
    if (row <= 23) return "TP23";
    return "TP24";
}

// Rows count from 0 within PainterList2, so the caller must know which table a row belongs to: row
// 0 is "TP25" here but "TP22" in PainterListPack.
std::string_view PainterList2Pack(int row)
{
    if (row < 27) return "TP25";
    // Reached only from row 27 up, so it covers 27..47.
    if (row < 48) return "TP26";
    return "TP27";
}

}  // namespace chain
