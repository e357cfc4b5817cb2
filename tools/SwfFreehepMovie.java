// A movie made by the FreeHEP Java2D driver, as a user of that library would
// make one: shapes, a line and a picture drawn onto an SWF graphics context.
// Run by tools/swf_writer.py; the argument is the file to write.

import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Dimension;
import java.awt.image.BufferedImage;
import java.io.File;
import java.util.Properties;

import org.freehep.graphicsio.swf.SWFGraphics2D;

public class SwfFreehepMovie {
	public static void main(String[] args) throws Exception {
		SWFGraphics2D g = new SWFGraphics2D(new File(args[0]), new Dimension(200, 120));
		g.startExport();
		g.setColor(new Color(30, 60, 200));
		g.fillRect(10, 10, 80, 40);
		g.setColor(Color.RED);
		g.setStroke(new BasicStroke(3));
		g.drawLine(0, 0, 199, 119);
		BufferedImage picture = new BufferedImage(6, 5, BufferedImage.TYPE_INT_RGB);
		for (int y = 0; y < 5; y++) {
			for (int x = 0; x < 6; x++) {
				picture.setRGB(x, y, ((x * 40) << 16) | ((y * 50) << 8) | 0x80);
			}
		}
		g.drawImage(picture, 120, 60, null);
		g.endExport();
	}
}
